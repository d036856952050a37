/*
 * Makes one edit at a time in the real main window and checks that undo and redo restore both the
 * packed texture and the preview, and that an exported file is rightly marked current or outdated.
 * Each row starts from a fresh window with cleared settings and one loaded texture; the row's text
 * selects the edit in makeEdit. Snapshots from seen() before and after the edit are what later
 * states are compared with. The bytes of the first export are compared with those Overwrite writes
 * after undoing and redoing.
 */
#include "WindowFixture.h"
#include "app/MainWindow.h"
#include "DialogScript.h"
#include "MainWindowInspector.h"
#include "TestData.h"
#include "WindowDriver.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Every edit undone and redone, by the keyboard and the preview's menu, gives back the same
// preview and the same exported bytes as the edit made once.
class UndoTest : public WindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void undoAndRedoEachEdit_data();
    void undoAndRedoEachEdit();
    void undoAfterExportKeepsOverwriteTrue();

private:
    // The packed texture and the picture on screen are kept apart, because undo could restore one
    // and leave the other stale.
    struct Seen {
        QImage packed;
        QImage preview;
    };
    Seen seen() const;
    void makeEdit(const QString &edit);
    void exportAs(const QString &name);
    void key(int key, Qt::KeyboardModifiers modifiers);
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Filled once by initTestCase and shared by the rows, so exported files pile up here and need
    // names of their own.
    QTemporaryDir m_dir;
};

void UndoTest::initTestCase()
{
    // Points QStandardPaths at test locations, away from the user's own files, and so has to come
    // before the first window opens.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    // The same as the output size chosen in init().
    const QSize size(128, 128);
    QVERIFY(TestData::noise(size, QImage::Format_ARGB32, 31).save(path("packed.png")));
    QVERIFY(TestData::noise(size, QImage::Format_Grayscale8, 32).save(path("map.png")));
    QVERIFY(TestData::noise(size, QImage::Format_Grayscale8, 33).save(path("rock_roughness.png")));
}

void UndoTest::init()
{
    QSettings().clear(); // each row from the defaults, whatever the row before chose
    // Comes after the settings are cleared, since a window opened earlier could have picked up the
    // old ones.
    openWindow();
    activateWindow();
    // Fixes the starting size at 128 x 128, so that the row choosing width 256 makes a real
    // change.
    for (const char *box : {"cb_OutputSize_width", "cb_OutputSize_height"})
        m_driver->choose(box, QStringLiteral("128"));
    // Gives each edit something to work on. It happens before the first snapshot, so a single undo
    // in a test must stop at this loaded state.
    m_driver->load("btn_StartFromImg", path("packed.png"));
}

void UndoTest::key(int key, Qt::KeyboardModifiers modifiers)
{
    activateWindow(); // the keys go to the window again after a dialog
    QTest::keyClick(m_window, Qt::Key(key), modifiers);
}

void UndoTest::cleanup()
{
    closeWindow();
}

UndoTest::Seen UndoTest::seen() const
{
    return {m_inspect->packedTexture(), m_driver->label("img_MainPreview")->pixmap().toImage()};
}

// The answers are queued before the click that opens the dialogs, and finished() then confirms
// that they were used. A failed check here returns from this helper alone, not from the test that
// called it.
void UndoTest::exportAs(const QString &name)
{
    DialogScript dialogs;
    dialogs.chooseFile(path(name)).pressOk();
    m_driver->click("btn_Export");
    QVERIFY(dialogs.finished());
}

// The first column must match a branch in makeEdit word for word, the second the text of the undo
// action. The row name also becomes a file name, so it has to be unique and free of characters a
// path cannot hold.
void UndoTest::undoAndRedoEachEdit_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("undoText");
    QTest::newRow("load") << "load a map into red" << "Undo Load red";
    QTest::newRow("start from packed texture") << "start from packed texture again" << "Undo Start from packed texture";
    QTest::newRow("remove") << "remove green" << "Undo Remove green";
    QTest::newRow("invert") << "invert green" << "Undo Invert green";
    QTest::newRow("swap") << "swap red and green" << "Undo Swap red";
    QTest::newRow("fill") << "fill blue with 128" << "Undo Fill blue";
    QTest::newRow("drop on a slot") << "drop a map on red" << "Undo Drop on red";
    QTest::newRow("drop on the preview") << "drop a roughness map on the preview" << "Undo Drop";
    QTest::newRow("output size") << "width 256" << "Undo Output size";
    QTest::newRow("alpha") << "use alpha" << "Undo Use alpha";
    QTest::newRow("16 bits") << "export 16 bits" << "Undo Export 16 bits";
    QTest::newRow("GPU texture") << "encode as BC1" << "Undo GPU texture choice";
}

void UndoTest::makeEdit(const QString &edit)
{
    if (edit == "load a map into red") {
        m_driver->load("btn_RedLoad", path("map.png"));
    } else if (edit == "start from packed texture again") {
        // Loads a different file from the one init() loaded, as loading the same picture again
        // could leave nothing to tell apart.
        m_driver->load("btn_StartFromImg", path("map.png"));
    } else if (edit == "remove green") {
        m_driver->click("btn_GreenRemove");
    } else if (edit == "invert green") {
        m_driver->toggle("tggle_GreenInvert");
    } else if (edit == "swap red and green") {
        m_driver->choose("cb_swap_red", QStringLiteral("Swap To Green"));
    } else if (edit == "fill blue with 128") {
        DialogScript dialogs;
        // The handler is set before the menu entry is chosen, and fills in and accepts the dialog
        // once it appears.
        dialogs.handle([](QWidget *dialog) {
            dialog->findChild<QSpinBox *>(QStringLiteral("spin_value"))->setValue(128);
            QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        QVERIFY(m_driver->chooseFromContextMenu("img_BluePreview", QStringLiteral("Fill with value…")));
        QVERIFY(dialogs.finished());
    } else if (edit == "drop a map on red") {
        QVERIFY(m_driver->drop("f_RedChannel", {path("map.png")}));
    } else if (edit == "drop a roughness map on the preview") {
        QVERIFY(m_driver->drop("f_PreviewPanel", {path("rock_roughness.png")}));
    } else if (edit == "width 256") {
        m_driver->choose("cb_OutputSize_width", QStringLiteral("256"));
    } else if (edit == "use alpha") {
        m_driver->toggle("tggle_useAlpha");
    } else if (edit == "export 16 bits") {
        QVERIFY(m_driver->chooseFromContextMenu("f_PreviewPanel", QStringLiteral("Export 16 bits per channel")));
    } else if (edit == "encode as BC1") {
        QVERIFY(m_driver->chooseFromSubmenu("f_PreviewPanel", QStringLiteral("GPU texture"), QStringLiteral("BC1")));
    } else {
        // Catches a row whose text has no branch above, which would otherwise compare two equal
        // states and prove nothing.
        QFAIL(qPrintable(edit));
    }
}

// Ctrl+Z gives back the preview and texture from before the edit; Ctrl+Y and Ctrl+Shift+Z, and
// the menu's "Undo <edit>", go back and forth; Overwrite then writes the bytes the edit made.
void UndoTest::undoAndRedoEachEdit()
{
    QFETCH(QString, edit);
    QFETCH(QString, undoText);
    const Seen before = seen();
    makeEdit(edit);
    // A failed check inside makeEdit leaves only that function, so the test has to stop here
    // itself.
    if (QTest::currentTestFailed())
        return;
    const Seen once = seen();
    // A file of each row's own: a name taken already would ask first.
    const QString file = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'))
                         + QStringLiteral(".png");
    // Exporting right after the edit ties the file to the edited state. That is why the info line
    // reads current now, outdated once the edit is undone and current again after redo.
    exportAs(file);
    const QByteArray onceBytes = TestData::readFile(path(file));
    QVERIFY(!onceBytes.isEmpty());
    QVERIFY(m_driver->infoLine(2).endsWith(QStringLiteral("(Current)")));

    const QAction *undo = m_window->findChild<QAction *>(QStringLiteral("action_undo"));
    QVERIFY(undo);
    QCOMPARE(undo->text(), undoText);
    // The first undo goes through the preview's menu, by the exact text of the entry; the later
    // ones use the keyboard.
    QVERIFY2(m_driver->chooseFromContextMenu("f_PreviewPanel", undoText), qPrintable(undoText));
    QCOMPARE(seen().packed, before.packed);
    QCOMPARE(seen().preview, before.preview);
    // A PNG holds no GPU texture choice: undoing one leaves it current.
    const bool changesTheFile = edit != "encode as BC1";
    QVERIFY2(m_driver->infoLine(2).endsWith(changesTheFile ? QStringLiteral("(Outdated)") : QStringLiteral("(Current)")),
             qPrintable(m_driver->infoLine(2)));

    key(Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(seen().packed, once.packed);
    QCOMPARE(seen().preview, once.preview);
    QVERIFY(m_driver->infoLine(2).endsWith(QStringLiteral("(Current)")));

    // Undo and redo once more, this time with the other redo shortcut, so the document ends in the
    // edited state that was exported.
    key(Qt::Key_Z, Qt::ControlModifier);
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(seen().packed, once.packed);
    QCOMPARE(seen().preview, once.preview);
    // Holds no answers: any dialog that Overwrite brings up is recorded as unexpected and fails
    // the next check.
    DialogScript dialogs;
    m_driver->click("btn_overwrite");
    QVERIFY(dialogs.unexpected.isEmpty());
    QCOMPARE(TestData::readFile(path(file)), onceBytes);
}

// An export, an edit and its undo: the file on disk is the document again, so it is current,
// and Overwrite still names that file.
void UndoTest::undoAfterExportKeepsOverwriteTrue()
{
    exportAs(QStringLiteral("kept.png"));
    const QByteArray bytes = TestData::readFile(path("kept.png"));
    // Changes the document after the export, so the file must read as outdated before the undo can
    // make it current again.
    m_driver->toggle("tggle_RedInvert");
    QVERIFY(m_driver->infoLine(2).endsWith(QStringLiteral("(Outdated)")));
    key(Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(m_driver->infoLine(2).endsWith(QStringLiteral("(Current)")));
    // The tooltip shows the full path Overwrite will write to, which the undo must not have
    // cleared or changed.
    QCOMPARE(m_driver->button("btn_overwrite")->toolTip(), path("kept.png"));
    m_driver->click("btn_overwrite");
    QCOMPARE(TestData::readFile(path("kept.png")), bytes);
}

// Supplies main() with the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(UndoTest)
#include "tst_undo.moc"
