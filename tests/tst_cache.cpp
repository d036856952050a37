/*
 * Plays scripted user actions on the main window and, after each one, compares what the window
 * holds and shows with images computed from the four channel slots alone. A data row is a list of
 * short text steps: perform() turns a step into widget operations, then
 * compareWithFreshComputation() reads the slots back and rebuilds thumbnails, packed texture and
 * preview through TextureProcessor. The window is opened anew for each row, while the source
 * images are written once to a temporary directory. Two further tests check the picture size after
 * splitter moves and that no override cursor is left after loads and exports.
 */
#include "WindowFixture.h"
#include "app/LayoutHints.h"
#include "app/MainWindow.h"
#include "MainWindowInspector.h"
#include "TestData.h"
#include "core/TextureProcessor.h"
#include "WindowDriver.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The four tables and the letters in channelIndex() share one order, red, green, blue, alpha, so a
// single index picks the matching widgets in each of them.
const char *const kChannelNames[] = {"Red", "Green", "Blue", "Alpha"};
const char *const kPreviewToggles[] = {"tggl_preview_r", "tggl_preview_g", "tggl_preview_b", "tggl_preview_a"};
const char *const kSwapBoxes[] = {"cb_swap_red", "cb_swap_green", "cb_swap_blue", "cb_swap_alpha"};
const char *const kThumbnails[] = {"img_RedPreview", "img_GreenPreview", "img_BluePreview", "img_AlphaPreview"};

// Gives the letter's position in "rgba", so "b" becomes 2. Anything else gives -1, which must not
// reach the name tables, as they are indexed without a check.
int channelIndex(const QString &letter)
{
    return QStringLiteral("rgba").indexOf(letter);
}

// Splices the channel name into an object name: "btn_", 0 and "Load" give "btn_RedLoad".
QByteArray widgetName(const char *prefix, int channel, const char *suffix)
{
    return QByteArray(prefix) + kChannelNames[channel] + suffix;
}

// The designed preview, computed from the slots afresh: the isolated slot's gray plane, or
// the packed texture of the slots with hidden channels at their empty fill.
QImage freshPreview(const std::array<ChannelState, 4> &states, const QSize &size, bool useAlpha)
{
    // Isolation is looked at before visibility, so an isolated slot is shown even if its own
    // preview toggle is off.
    for (const ChannelState &slot : states) {
        if (slot.isolated)
            return TextureProcessor::buildIsolatedPreview(slot, size);
    }
    // Works on a copy, because the caller still needs the real slots.
    std::array<ChannelState, 4> shown = states;
    for (ChannelState &slot : shown) {
        if (!slot.previewVisible) {
            slot.image = QImage();
            slot.hasTexture = false;
            // The inversion has to go as well: an inverted empty colour slot is filled with 255
            // instead of 0, and a hidden channel must not add that to the preview.
            slot.inverted = false;
        }
    }
    return TextureProcessor::buildPackedTexture(shown[0], shown[1], shown[2], shown[3], size, useAlpha);
}

} // namespace

class CacheTest : public WindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test runs this before each data row too, so no step sequence inherits slots or sizes from
    // the one before it.
    void init();
    void cleanup();

    void everyStepMatchesAFreshComputation_data();
    void everyStepMatchesAFreshComputation();
    void pictureFollowsTheSplitter();
    void busyCursorIsRestored();

private:
    void perform(const QString &step);
    void compareWithFreshComputation(const QString &after);
    QString path(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    // Shared by the whole run; the directory and its images are deleted together with the test
    // object.
    QTemporaryDir m_dir;
};

void CacheTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Translucent colour sources of two sizes, one not square, and an opaque gray map.
    QVERIFY(TestData::noise(QSize(96, 96), QImage::Format_ARGB32, 1).save(path("a.png")));
    QVERIFY(TestData::noise(QSize(80, 80), QImage::Format_ARGB32, 2).save(path("b.png")));
    // The one source with unequal sides, for which perform() expects a message on loading.
    QVERIFY(TestData::noise(QSize(64, 40), QImage::Format_RGB32, 3).save(path("wide.png")));
    QVERIFY(TestData::noise(QSize(50, 50), QImage::Format_Grayscale8, 4).save(path("gray.png")));
}

void CacheTest::init()
{
    openWindow();
}

void CacheTest::cleanup()
{
    closeWindow();
}

// One user action, in a few words: "load r a.png", "packed b.png", "invert g", "swap r b",
// "remove g", "isolate b", "visualize a", "alpha", "width 256", "height 128",
// "resize 1200 900", "splitter 300".
void CacheTest::perform(const QString &step)
{
    const QStringList words = step.split(' ');
    const QString verb = words.at(0);
    // Steps without a channel letter, such as "alpha" or "width 256", get -1 here; their branches
    // never use it.
    const int channel = words.size() > 1 ? channelIndex(words.at(1)) : -1;
    if (verb == QLatin1String("load")) {
        const QString file = path(qPrintable(words.at(2)));
        // The last argument of load() is the number of messages expected. It comes from the file
        // itself: 96 x 96 for a.png gives 0, 64 x 40 for wide.png gives 1.
        const bool square = QImage(file).width() == QImage(file).height();
        m_driver->load(widgetName("btn_", channel, "Load"), file, square ? 0 : 1);
    } else if (verb == QLatin1String("packed")) {
        m_driver->load("btn_StartFromImg", path(qPrintable(words.at(1))));
    } else if (verb == QLatin1String("invert")) {
        m_driver->toggle(widgetName("tggle_", channel, "Invert"));
    } else if (verb == QLatin1String("swap")) {
        // "swap r b" picks "Swap To Blue" in the red slot's box.
        const QString target = QStringLiteral("Swap To ") + kChannelNames[channelIndex(words.at(2))];
        m_driver->choose(kSwapBoxes[channel], target);
    } else if (verb == QLatin1String("remove")) {
        m_driver->click(widgetName("btn_", channel, "Remove"));
    } else if (verb == QLatin1String("isolate")) {
        m_driver->toggle(widgetName("tggle_", channel, "Isolated"));
    } else if (verb == QLatin1String("visualize")) {
        m_driver->toggle(kPreviewToggles[channel]);
    } else if (verb == QLatin1String("alpha")) {
        m_driver->toggle("tggle_useAlpha");
    } else if (verb == QLatin1String("width") || verb == QLatin1String("height")) {
        m_driver->choose(verb == QLatin1String("width") ? "cb_OutputSize_width" : "cb_OutputSize_height", words.at(1));
    } else if (verb == QLatin1String("resize")) {
        m_window->resize(words.at(1).toInt(), words.at(2).toInt());
        // Lets the resize and the new layout take effect first, since the comparison scales its
        // expected picture to the label's current size.
        QCoreApplication::processEvents();
    } else if (verb == QLatin1String("splitter")) {
        auto *splitter = m_window->findChild<QSplitter *>(QStringLiteral("splitter"));
        // Both panes keep their old sum. QSplitter shares out the difference when the sizes don't
        // add up to its own, and the first pane would then miss the requested width.
        const int total = splitter->sizes().at(0) + splitter->sizes().at(1);
        splitter->setSizes({words.at(1).toInt(), total - words.at(1).toInt()});
        QCoreApplication::processEvents();
    } else {
        // The Qt Test macros return from the function they stand in, which is why the helpers that
        // use them return void.
        QFAIL(qPrintable(QStringLiteral("unknown step: ") + step));
    }
}

// The preview pixmap, the four thumbnails and the export, each against a computation from
// the slots alone: a stale plane, packed image or picture shows as a difference here.
void CacheTest::compareWithFreshComputation(const QString &after)
{
    // The order matters twice: it matches kThumbnails and the parameters of buildPackedTexture().
    const std::array<ChannelState, 4> states = {m_inspect->slot(TextureChannel::Red),
                                               m_inspect->slot(TextureChannel::Green),
                                               m_inspect->slot(TextureChannel::Blue),
                                               m_inspect->slot(TextureChannel::Alpha)};
    const QSize size = m_inspect->outputSize();
    const bool useAlpha = m_driver->checkBox("tggle_useAlpha")->isChecked();
    // Kept in a variable so that the pointers from constData() stay valid through the checks
    // below.
    const QByteArray context = after.toUtf8();

    for (int i = 0; i < 4; ++i) {
        // An empty slot's thumbnail also names what the layout (here: by file name) puts there.
        const QImage plane = TextureProcessor::getImageFromChannelData(states[size_t(i)], QSize(64, 64));
        // Goes through QPixmap and back because the label's picture did so too. QImage equality
        // takes the pixel format into account, so an unconverted plane could differ with the same
        // colours.
        const QImage thumbnail =
            QPixmap::fromImage(states[size_t(i)].hasTexture
                                   ? plane
                                   : LayoutHints::emptyThumbnail(plane, LayoutHints::thumbnailWord(nullptr, i)))
                .toImage();
        QVERIFY2(m_driver->thumbnail(kThumbnails[i]) == thumbnail, context.constData());
    }
    // Built from the slots as they are: hiding or isolating a channel changes the preview, not the
    // packed texture.
    QVERIFY2(m_inspect->packedTexture()
                 == TextureProcessor::buildPackedTexture(states[0], states[1], states[2], states[3], size, useAlpha),
             context.constData());
    QLabel *preview = m_driver->label("img_MainPreview");
    // With four empty slots there is no picture to scale, and the label must not keep an old one.
    if (std::none_of(states.begin(), states.end(), [](const ChannelState &slot) { return slot.hasTexture; })) {
        QVERIFY2(preview->pixmap().isNull(), context.constData());
        return;
    }
    // Aspect mode and smoothing must be the same as the window's, as the comparison is exact to
    // the pixel.
    const QImage expected = QPixmap::fromImage(freshPreview(states, size, useAlpha))
                                .scaled(preview->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                .toImage();
    QVERIFY2(preview->pixmap().toImage() == expected, context.constData());
}

void CacheTest::everyStepMatchesAFreshComputation_data()
{
    QTest::addColumn<QStringList>("steps");
    // "swap r b" leaves red empty and "swap b a" passes its content on to alpha. From "remove g"
    // on, alpha alone holds a texture, so the last steps work on empty slots.
    QTest::newRow("load, invert, swap with an empty slot, remove")
        << QStringList{"load r a.png", "invert r", "load g b.png", "swap r b", "swap b a", "alpha",
                       "invert a", "remove g", "swap g r", "invert g", "remove b"};
    // Isolation goes from alpha straight to the empty green slot, and the second "isolate g" ends
    // it while alpha and red are still hidden.
    QTest::newRow("translucent alpha, visualize and isolate")
        << QStringList{"alpha", "load a a.png", "load r b.png", "visualize a", "visualize r", "isolate a",
                       "invert a", "isolate g", "isolate g", "visualize a", "visualize r", "invert a"};
    QTest::newRow("packed texture, then edits of its slots")
        << QStringList{"alpha", "packed a.png", "invert b", "swap b r", "swap a g", "load g gray.png",
                       "invert g", "invert g", "remove r", "alpha", "alpha"};
    QTest::newRow("sizes, resizes and the splitter")
        << QStringList{"load r wide.png", "load b gray.png", "width 256", "height 128", "resize 1200 900",
                       "invert r", "splitter 250", "width 128", "resize 960 720", "splitter 420", "height 512",
                       "alpha", "load a b.png", "width 1024"};
    // The three removes at the end leave no texture at all, which leads the comparison into its
    // branch for an empty preview.
    QTest::newRow("the same file into several slots")
        << QStringList{"load r a.png", "load g a.png", "invert g", "swap r g", "load b a.png", "isolate b",
                       "isolate r", "isolate r", "remove r", "remove g", "remove b"};
}

void CacheTest::everyStepMatchesAFreshComputation()
{
    QFETCH(QStringList, steps);
    // Checks the untouched window first, so that a later difference belongs to the step named in
    // its message.
    compareWithFreshComputation(QStringLiteral("start"));
    for (const QString &step : steps) {
        perform(step);
        compareWithFreshComputation(QStringLiteral("after '%1'").arg(step));
    }
}

void CacheTest::pictureFollowsTheSplitter()
{
    perform(QStringLiteral("load r a.png"));
    QLabel *preview = m_driver->label("img_MainPreview");
    auto *splitter = m_window->findChild<QSplitter *>(QStringLiteral("splitter"));
    const int total = splitter->sizes().at(0) + splitter->sizes().at(1);
    // Both widths are worked out before the first move, so they count from the opening position: a
    // pane of 300 goes to 500 and then to 200.
    for (int options : {splitter->sizes().at(0) + 200, splitter->sizes().at(0) - 100}) {
        splitter->setSizes({options, total - options});
        QCoreApplication::processEvents();
        // The default output is square, so the picture should be the largest square inside the
        // label: a 500 x 400 label gives 400 x 400.
        const QSize fitted = QSize(1, 1).scaled(preview->size(), Qt::KeepAspectRatio);
        QCOMPARE(preview->pixmap().size(), fitted);
    }
}

// Looks for a leftover override cursor after each way out: a load without a file, a refused file,
// a good file, an export that succeeds and one that fails.
void CacheTest::busyCursorIsRestored()
{
    QVERIFY(!QApplication::overrideCursor());
    m_driver->load("btn_RedLoad", QString());
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(TestData::writeFile(path("broken.png"), "not an image"));
    m_driver->load("btn_RedLoad", path("broken.png"), 1);
    QVERIFY(!QApplication::overrideCursor());
    m_driver->load("btn_RedLoad", path("a.png"));
    QVERIFY(!QApplication::overrideCursor());

    {
        // The block destroys this script before the next one is set up.
        DialogScript exported;
        exported.chooseFile(path("out.png")).pressOk();
        m_driver->click("btn_Export");
        QVERIFY(exported.finished());
        QVERIFY(!QApplication::overrideCursor());
    }
    DialogScript failed;
    failed.chooseFile(path("out.unknown")).pressOk();
    m_driver->click("btn_Export");
    QVERIFY(failed.finished());
    // value(0) gives an empty entry if no message was seen, so the comparison fails instead of
    // reading past the end of the list.
    QCOMPARE(failed.messages.value(0).title, QStringLiteral("Export failed"));
    QVERIFY(!QApplication::overrideCursor());
}

// The class is declared in a .cpp file, so its moc output has to be included here, after the
// declaration.
QTEST_MAIN(CacheTest)
#include "tst_cache.moc"
