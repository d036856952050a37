#include "gputex/Bc7Encoder.h"

#include "gputex/Bc7ModeTrials.h"
#include "gputex/Bc7PartitionRanking.h"

#include <QVarLengthArray>

#include <algorithm>
#include <climits>

namespace {

using Bc7EndpointFit::Effort;
using Bc7ModeTrials::Trial;

// One candidate encoding: a mode and its partition, rotation or index selection.
struct Choice
{
    int mode;
    int partition;
    int rotation;
    int indexSelection;
};

// How hard a quality tier searches.
struct Search
{
    bool modeSix;
    bool modeFour;
    int rotations; // of modes 4 and 5: 1 (none) or all 4
    qint64 partitionsAbove; // the single-subset error beyond which partitions are tried
    int alphaPartitions; // mode 7's partitions fitted
    int opaquePartitions; // modes 1 and 3's, for opaque blocks
    int threeSubsetPartitions; // modes 0 and 2's, for opaque blocks
    Effort screening;
    Effort final;
    int finalists;
};

// Default partitions only the blocks one subset leaves an error of 4 a channel on average:
// edges between colours, which the partitions are for; fast only the sharper edges, which
// leave 8, as grain alone rarely does.
constexpr qint64 kPartitionsAbove = 16 * 4 * 4 * 4;
constexpr qint64 kFastPartitionsAbove = 16 * 4 * 8 * 8;

Search searchFor(GpuTextureOptions::Quality quality)
{
    switch (quality) {
    case GpuTextureOptions::Quality::Fast:
        return {false, false, 1, kFastPartitionsAbove, 1, 1, 0, Effort::Quick, Effort::Quick, 0};
    case GpuTextureOptions::Quality::Default:
        return {false, false, 4, kPartitionsAbove, 2, 2, 0, Effort::Quick, Effort::Thorough, 1};
    case GpuTextureOptions::Quality::Best:
        break;
    }
    return {true, true, 4, 0, 16, 16, 8, Effort::Refined, Effort::Thorough, 4};
}

Trial attempt(const BcBlocks::Pixels &pixels, const Choice &choice, Effort effort)
{
    if (choice.mode == 6)
        return Bc7ModeTrials::singleSubset(pixels, effort);
    if (choice.mode == 4 || choice.mode == 5)
        return Bc7ModeTrials::separateAlpha(pixels, choice.mode, choice.rotation, choice.indexSelection, effort);
    return Bc7ModeTrials::partitioned(pixels, choice.mode, choice.partition, effort);
}

void addSeparateAlpha(const Search &search, QVarLengthArray<Choice, 64> *choices)
{
    for (int rotation = 0; rotation < search.rotations; ++rotation) {
        choices->append({5, 0, rotation, 0});
        if (search.modeFour) {
            choices->append({4, 0, rotation, 0});
            choices->append({4, 0, rotation, 1});
        }
    }
}

void addPartitioned(const BcBlocks::Pixels &pixels, int mode, int subsets, int available, int channels, int wanted,
                    QVarLengthArray<Choice, 64> *choices)
{
    if (wanted == 0)
        return;
    const Bc7PartitionRanking::Ranking ranking = Bc7PartitionRanking::rank(pixels, subsets, available, channels, wanted);
    for (int i = 0; i < ranking.count; ++i)
        choices->append({mode, ranking.partitions[size_t(i)], 0, 0});
}

void addOpaque(const BcBlocks::Pixels &pixels, const Search &search, QVarLengthArray<Choice, 64> *choices)
{
    for (const int mode : {1, 3})
        addPartitioned(pixels, mode, 2, 64, 3, search.opaquePartitions, choices);
    addPartitioned(pixels, 0, 3, 16, 3, search.threeSubsetPartitions, choices);
    addPartitioned(pixels, 2, 3, 64, 3, search.threeSubsetPartitions, choices);
}

struct Scored
{
    Trial trial;
    Choice choice;
};

void attemptAll(const BcBlocks::Pixels &pixels, const QVarLengthArray<Choice, 64> &choices, Effort effort,
                QVarLengthArray<Scored, 64> *scored)
{
    for (const Choice &choice : choices)
        scored->append({attempt(pixels, choice, effort), choice});
}

qint64 leastError(const QVarLengthArray<Scored, 64> &scored)
{
    qint64 least = LLONG_MAX;
    for (const Scored &one : scored)
        least = std::min(least, one.trial.error);
    return least;
}

// Every candidate fitted with the screening effort: the single-subset modes first; then,
// where they leave enough error, mode 7's likeliest partitions, and the modes without
// alpha where alpha is opaque enough for them to stand a chance.
QVarLengthArray<Scored, 64> screen(const BcBlocks::Pixels &pixels, const Search &search)
{
    QVarLengthArray<Choice, 64> choices;
    if (search.modeSix)
        choices.append({6, 0, 0, 0});
    addSeparateAlpha(search, &choices);
    QVarLengthArray<Scored, 64> scored;
    attemptAll(pixels, choices, search.screening, &scored);
    const qint64 least = leastError(scored);
    if (least <= search.partitionsAbove)
        return scored;
    QVarLengthArray<Choice, 64> partitioned;
    addPartitioned(pixels, 7, 2, 64, 4, search.alphaPartitions, &partitioned);
    if (Bc7ModeTrials::opaqueAlphaError(pixels) < least)
        addOpaque(pixels, search, &partitioned);
    attemptAll(pixels, partitioned, search.screening, &scored);
    return scored;
}

Trial bestTrial(const BcBlocks::Pixels &pixels, const Search &search)
{
    QVarLengthArray<Scored, 64> scored = screen(pixels, search);
    const auto byError = [](const Scored &a, const Scored &b) { return a.trial.error < b.trial.error; };
    const int finalists = std::min(int(scored.size()), search.finalists);
    std::partial_sort(scored.begin(), scored.begin() + std::max(finalists, 1), scored.end(), byError);
    Trial best = scored.front().trial;
    for (int i = 0; i < finalists && best.error > 0; ++i) {
        Trial refined = attempt(pixels, scored[i].choice, search.final);
        if (refined.error < best.error)
            best = refined;
    }
    return best;
}

} // namespace

void Bc7Encoder::encodeBlock(const BcBlocks::Pixels &pixels, GpuTextureOptions::Quality quality, uchar *block)
{
    Trial best = bestTrial(pixels, searchFor(quality));
    best.block.clearAnchorTopBits();
    best.block.write(block);
}
