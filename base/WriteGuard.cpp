/*
 * Records a run's inputs and outputs under two keys, resolved path and node, then tests a path
 * about to be written against both. Files must be added before the checks, which see only what is
 * recorded by then. Inputs are compared before outputs, so an input's refusal wins.
 */
#include "base/WriteGuard.h"

#include "base/Platform.h"
#include "base/RegularFile.h"

namespace {

// "'r.json' is the manifest 'm.csv' this run reads", naming the file as it was given where
// `path` spells it another way.
Result refusal(const QString &path, const QString &what, const QString &named, const QString &role)
{
    const QString file = named == path ? QString() : QStringLiteral(" '%1'").arg(named);
    // The four-argument arg() fills all places in one pass, so a '%2' inside a file name stays as
    // text.
    return Result::failure(QStringLiteral("'%1' is %2%3 %4; it is not overwritten").arg(path, what, file, role));
}

} // namespace

WriteGuard::Identity WriteGuard::identify(const QString &path)
{
    return Identity{RegularFile::identity(path), Platform::fileIdentity(path)};
}

void WriteGuard::addInput(const QString &path, const QString &what)
{
    const Identity identity = identify(path);
    // checkInputs() splits this at the first newline, so `what` may hold none while a path may.
    const QString named = what + QLatin1Char('\n') + path;
    m_inputByResolved.insert(identity.resolved, named);
    // An empty node as key would make all files that don't exist yet look like one file.
    if (!identity.node.isEmpty())
        m_inputByNode.insert(identity.node, named);
}

void WriteGuard::addOutput(const QString &path)
{
    const Identity identity = identify(path);
    m_outputsByResolved[identity.resolved].insert(path);
    if (!identity.node.isEmpty())
        m_outputsByNode[identity.node].insert(path);
}

Result WriteGuard::checkInputs(const QString &path, const Identity &identity) const
{
    QString named = m_inputByResolved.value(identity.resolved);
    // Hard links resolve to different paths, so only the node finds them.
    if (named.isEmpty() && !identity.node.isEmpty())
        named = m_inputByNode.value(identity.node);
    if (named.isEmpty())
        return Result();
    const qsizetype newline = named.indexOf(QLatin1Char('\n'));
    return refusal(path, named.left(newline), named.mid(newline + 1), QStringLiteral("this run reads"));
}

Result WriteGuard::checkOutput(const QString &path) const
{
    const Identity identity = identify(path);
    if (const Result input = checkInputs(path, identity); !input)
        return input;
    for (const auto *outputs : {&m_outputsByResolved, &m_outputsByNode}) {
        const QString key = outputs == &m_outputsByResolved ? identity.resolved : identity.node;
        const auto found = outputs->constFind(key);
        // With only 'a.png' added, 'a.png' passes and './a.png', the same file, is refused.
        if (key.isEmpty() || found == outputs->constEnd() || found->contains(path))
            continue;
        return refusal(path, QStringLiteral("the output"), *found->constBegin(), QStringLiteral("of this run"));
    }
    return Result();
}

Result WriteGuard::checkOther(const QString &path) const
{
    const Identity identity = identify(path);
    if (const Result input = checkInputs(path, identity); !input)
        return input;
    // Unlike in checkOutput(), the very spelling an output was added under is refused too.
    QSet<QString> outputs = m_outputsByResolved.value(identity.resolved);
    if (outputs.isEmpty() && !identity.node.isEmpty())
        outputs = m_outputsByNode.value(identity.node);
    if (outputs.isEmpty())
        return Result();
    return refusal(path, QStringLiteral("an output"), *outputs.constBegin(), QStringLiteral("of this run"));
}
