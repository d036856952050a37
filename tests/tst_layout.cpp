/*
 * Compares the built main window and its About dialog with tables and literals of names, classes,
 * parents, texts, styles, sizes, layouts and icons. The widget table becomes one data row per
 * entry, each with a window of its own, while the layout table is walked within a single test.
 * Single properties that do not fit the tables are checked one by one after that. The dialog tests
 * queue their handlers on a DialogScript and only then click, because a dialog is inspected and
 * closed while the click is still being processed.
 */
#include "DialogScript.h"
#include "app/MainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>

namespace {

// Compared with styleSheet() as plain text, so line breaks, spaces and the order of the properties
// count; a sheet with the same effect but other spelling fails.
const char kLoadStyle[] = "background-color: rgb(209, 209, 209);\nselection-background-color: rgb(0, 255, 0);\n"
                          "selection-color: rgb(255, 0, 0);\ncolor: rgb(30, 30, 30);";
const char kRemoveStyle[] = "background-color: rgb(238, 191, 191);\nselection-background-color: rgb(0, 255, 0);\n"
                            "selection-color: rgb(255, 0, 0);\ncolor: rgb(30, 30, 30);";
const char kGrey[] = "color: rgb(124, 124, 124);";
// Qt's default maximum for a widget: QSize(kMax, 95) leaves the width unlimited and limits only
// the height to 95.
constexpr int kMax = QWIDGETSIZE_MAX;

// One widget of a form: where it sits and what it shows. Null texts and
// negative sizes are not checked.
struct WidgetRow {
    // Used both to look the widget up and to name its data row, so it has to be unique in the
    // window and in the table.
    const char *name;
    // The exact class from the meta object. A subclass does not pass: a QLabel is a QFrame, but
    // would fail a row that says QFrame.
    const char *className;
    // The parent widget, not the layout: widgets placed through a nested layout still have the
    // widget carrying that layout as their parent.
    const char *parent;
    // Null and empty differ: null skips the check, while "" demands that the widget shows no text.
    const char *text;
    // Only the sheet set on the widget itself. Colours that reach it from a parent's sheet do not
    // appear here, which is why many rows expect an empty one.
    const char *styleSheet;
    // Both directions are compared: QSize(0, 30) demands a minimum height of 30 and also that no
    // minimum width is set.
    QSize minimum;
    QSize maximum;
};

// QSize::isValid() needs both sides to be zero or more, so this value switches a size check off.
// QSize(0, 0) would not; it would demand exactly that size.
const QSize kAny(-1, -1);

// Names are case-sensitive: f_Header belongs to the options panel and f_header to the preview
// panel. The order of the rows has no effect on the lookups.
const WidgetRow kMainWindowWidgets[] = {
    // The central widget's minimum height and the information frame's heights make room for
    // the status bar and the font in use; tst_window checks them.
    {"centralwidget", "QWidget", "MainWindow", nullptr, "background-color: rgb(30,30,30)", kAny, kAny},
    {"splitter", "QSplitter", "centralwidget", nullptr, "", kAny, kAny},
    {"f_OptionsPanel", "QFrame", "splitter", nullptr, "background-color:rgb(62, 62, 62);\ncolor: rgb(235, 235, 235);", kAny, kAny},
    {"f_Header", "QFrame", "f_OptionsPanel", nullptr, "", kAny, kAny},
    {"lbl_TitleOptions", "QLabel", "f_Header", "OPTIONS", "", kAny, kAny},
    {"line_Title", "QFrame", "f_Header", nullptr, "background-color:rgb(116, 48, 241)", kAny, kAny},
    {"w_PresetSelector", "QWidget", "f_Header", nullptr, "", QSize(0, 30), kAny},
    {"btn_StartFromImg", "QPushButton", "w_PresetSelector", "Start from packed texture", "background-color:rgb(232, 232, 232);\ncolor: rgb(30, 30, 30);", QSize(0, 30), kAny},
    {"f_RedChannel", "QFrame", "f_OptionsPanel", nullptr, "", kAny, kAny},
    {"w_RedMainRow", "QWidget", "f_RedChannel", nullptr, "", kAny, kAny},
    {"img_RedPreview", "QLabel", "w_RedMainRow", "", "background-color: rgb(255, 255, 255);", kAny, QSize(32, 32)},
    {"icon_red", "QLabel", "w_RedMainRow", "", "", QSize(16, 16), QSize(16, 16)},
    {"lbl_RedTitle", "QLabel", "w_RedMainRow", "Red channel", "", kAny, kAny},
    {"btn_RedLoad", "QPushButton", "w_RedMainRow", "Load ", kLoadStyle, QSize(0, 25), kAny},
    {"btn_RedRemove", "QPushButton", "w_RedMainRow", "Remove", kRemoveStyle, QSize(0, 25), kAny},
    {"w_RedOptionsRow", "QWidget", "f_RedChannel", nullptr, "", kAny, kAny},
    {"tggle_RedIsolated", "QCheckBox", "w_RedOptionsRow", "Isolate?", "", kAny, kAny},
    {"tggle_RedInvert", "QCheckBox", "w_RedOptionsRow", "Invert?", "", kAny, kAny},
    {"cb_swap_red", "QComboBox", "w_RedOptionsRow", nullptr, "", kAny, kAny},
    {"f_GreenChannel", "QFrame", "f_OptionsPanel", nullptr, "", kAny, kAny},
    {"w_GreenMainRow", "QWidget", "f_GreenChannel", nullptr, "", kAny, kAny},
    {"img_GreenPreview", "QLabel", "w_GreenMainRow", "", "background-color: rgb(255, 255, 255);", kAny, QSize(32, 32)},
    {"icon_red_2", "QLabel", "w_GreenMainRow", "", "", QSize(16, 16), QSize(16, 16)},
    {"lbl_GreenTitle", "QLabel", "w_GreenMainRow", "Green channel", "", kAny, kAny},
    {"btn_GreenLoad", "QPushButton", "w_GreenMainRow", "Load", kLoadStyle, QSize(0, 25), kAny},
    {"btn_GreenRemove", "QPushButton", "w_GreenMainRow", "Remove", kRemoveStyle, QSize(0, 25), kAny},
    {"w_GreenOptionsRow", "QWidget", "f_GreenChannel", nullptr, "", kAny, kAny},
    {"tggle_GreenIsolated", "QCheckBox", "w_GreenOptionsRow", "Isolate?", "", kAny, kAny},
    {"tggle_GreenInvert", "QCheckBox", "w_GreenOptionsRow", "Invert?", "", kAny, kAny},
    {"cb_swap_green", "QComboBox", "w_GreenOptionsRow", nullptr, "", kAny, kAny},
    {"f_BlueChannel", "QFrame", "f_OptionsPanel", nullptr, "", kAny, kAny},
    {"w_BlueMainRow", "QWidget", "f_BlueChannel", nullptr, "", kAny, kAny},
    {"img_BluePreview", "QLabel", "w_BlueMainRow", "", "background-color: rgb(255, 255, 255);", kAny, QSize(32, 32)},
    {"icon_red_3", "QLabel", "w_BlueMainRow", "", "", QSize(16, 16), QSize(16, 16)},
    {"lbl_BlueTitle", "QLabel", "w_BlueMainRow", "Blue channel", "", kAny, kAny},
    {"btn_BlueLoad", "QPushButton", "w_BlueMainRow", "Load", kLoadStyle, QSize(0, 25), kAny},
    {"btn_BlueRemove", "QPushButton", "w_BlueMainRow", "Remove", kRemoveStyle, QSize(0, 25), kAny},
    {"w_BlueOptionsRow", "QWidget", "f_BlueChannel", nullptr, "", kAny, kAny},
    {"tggle_BlueIsolated", "QCheckBox", "w_BlueOptionsRow", "Isolate?", "", kAny, kAny},
    {"tggle_BlueInvert", "QCheckBox", "w_BlueOptionsRow", "Invert?", "", kAny, kAny},
    {"cb_swap_blue", "QComboBox", "w_BlueOptionsRow", nullptr, "", kAny, kAny},
    {"f_alpha", "QFrame", "f_OptionsPanel", nullptr, "", kAny, kAny},
    {"f_useAlpha", "QFrame", "f_alpha", nullptr, "", kAny, kAny},
    {"tggle_useAlpha", "QCheckBox", "f_useAlpha", "Use alpha channel?", "", kAny, kAny},
    {"lbl_highMemory", "QLabel", "f_useAlpha", "(Higher memory cost)", "color: rgb(162, 162, 162);", kAny, kAny},
    {"f_AlphaChannel", "QFrame", "f_alpha", nullptr, "", kAny, kAny},
    {"w_AlphaMainRow", "QWidget", "f_AlphaChannel", nullptr, "", kAny, kAny},
    {"img_AlphaPreview", "QLabel", "w_AlphaMainRow", "", "background-color: rgb(255, 255, 255);", kAny, QSize(32, 32)},
    {"icon_red_4", "QLabel", "w_AlphaMainRow", "", "", QSize(16, 16), QSize(16, 16)},
    {"lbl_AlphaTitle", "QLabel", "w_AlphaMainRow", "Alpha channel", "", kAny, kAny},
    {"btn_AlphaLoad", "QPushButton", "w_AlphaMainRow", "Load", kLoadStyle, QSize(0, 25), kAny},
    {"btn_AlphaRemove", "QPushButton", "w_AlphaMainRow", "Remove", kRemoveStyle, QSize(0, 25), kAny},
    {"w_AlphaOptionsRow", "QWidget", "f_AlphaChannel", nullptr, "", kAny, kAny},
    {"tggle_AlphaIsolated", "QCheckBox", "w_AlphaOptionsRow", "Isolate?", "", kAny, kAny},
    {"tggle_AlphaInvert", "QCheckBox", "w_AlphaOptionsRow", "Invert?", "", kAny, kAny},
    {"cb_swap_alpha", "QComboBox", "w_AlphaOptionsRow", nullptr, "", kAny, kAny},
    {"f_ExportSettings", "QFrame", "f_OptionsPanel", nullptr, "", kAny, kAny},
    {"f_ExportSize", "QFrame", "f_ExportSettings", nullptr, "", kAny, kAny},
    {"lbl_ExportSize", "QLabel", "f_ExportSize", "Export Size:", "", kAny, kAny},
    {"f_width", "QFrame", "f_ExportSize", nullptr, "", kAny, kAny},
    {"lbl_width", "QLabel", "f_width", "Width  ->", "", kAny, kAny},
    {"cb_OutputSize_width", "QComboBox", "f_width", nullptr, "background-color: rgb(83, 83, 83);", kAny, kAny},
    {"f_height", "QFrame", "f_ExportSize", nullptr, "", kAny, kAny},
    {"lbl_height", "QLabel", "f_height", "Height ->", "", kAny, kAny},
    {"cb_OutputSize_height", "QComboBox", "f_height", nullptr, "background-color: rgb(83, 83, 83);", kAny, kAny},
    {"f_outputSize", "QFrame", "f_ExportSettings", nullptr, "", kAny, kAny},
    {"btn_overwrite", "QPushButton", "f_outputSize", "Overwrite", nullptr, kAny, kAny},
    {"btn_Export", "QPushButton", "f_outputSize", "Export", "background-color: rgb(255, 253, 255);\ncolor: rgb(30, 30, 30);", kAny, kAny},
    {"f_About", "QFrame", "f_OptionsPanel", nullptr, "", kAny, kAny},
    {"btn_About", "QPushButton", "f_About", "About...", "", kAny, kAny},
    {"f_PreviewPanel", "QFrame", "splitter", nullptr, "background-color:rgb(70,70,70);\ncolor: rgb(235, 235, 235)", kAny, kAny},
    {"f_header", "QFrame", "f_PreviewPanel", nullptr, "", kAny, QSize(kMax, 95)},
    {"f_title_line", "QFrame", "f_header", nullptr, "", kAny, kAny},
    {"lbl_TitlePreview", "QLabel", "f_title_line", "PREVIEW", "", kAny, kAny},
    {"line", "QFrame", "f_title_line", nullptr, "background-color: rgb(241, 59, 62);", kAny, kAny},
    {"f_VisualizeOptions", "QFrame", "f_header", nullptr, "", kAny, kAny},
    {"lbl_visualize", "QLabel", "f_VisualizeOptions", "Visualize: ", "", kAny, kAny},
    {"tggl_preview_r", "QCheckBox", "f_VisualizeOptions", "R", "", kAny, kAny},
    {"tggl_preview_g", "QCheckBox", "f_VisualizeOptions", "G", "", kAny, kAny},
    {"tggl_preview_b", "QCheckBox", "f_VisualizeOptions", "B", "", kAny, kAny},
    {"tggl_preview_a", "QCheckBox", "f_VisualizeOptions", "A", "", kAny, kAny},
    {"img_MainPreview", "QLabel", "f_PreviewPanel", nullptr, "", kAny, kAny},
    {"f_textureinfo", "QFrame", "f_PreviewPanel", nullptr, "", kAny, kAny},
    {"lbl_texInfo", "QLabel", "f_textureinfo", nullptr, "", kAny, kAny},
    {"statusBar", "QStatusBar", "MainWindow", nullptr, nullptr, kAny, kAny},
};

// Layouts: name, class, and the widget that carries them.
const char *const kMainWindowLayouts[][3] = {
    {"horizontalLayout", "QHBoxLayout", "centralwidget"}, {"verticalLayout", "QVBoxLayout", "f_OptionsPanel"},
    {"verticalLayout_10", "QVBoxLayout", "f_Header"},     {"f_header_title_line", "QVBoxLayout", "f_Header"},
    {"vlayout_presetsguide", "QVBoxLayout", "f_Header"},  {"horizontalLayout_2", "QHBoxLayout", "w_PresetSelector"},
    {"verticalLayout_6", "QVBoxLayout", "f_RedChannel"},  {"horizontalLayout_9", "QHBoxLayout", "w_RedMainRow"},
    {"horizontalLayout_10", "QHBoxLayout", "w_RedOptionsRow"}, {"verticalLayout_2", "QVBoxLayout", "f_GreenChannel"},
    {"horizontalLayout_3", "QHBoxLayout", "w_GreenMainRow"}, {"horizontalLayout_4", "QHBoxLayout", "w_GreenOptionsRow"},
    {"verticalLayout_3", "QVBoxLayout", "f_BlueChannel"}, {"horizontalLayout_5", "QHBoxLayout", "w_BlueMainRow"},
    {"horizontalLayout_6", "QHBoxLayout", "w_BlueOptionsRow"}, {"verticalLayout_13", "QVBoxLayout", "f_alpha"},
    {"horizontalLayout_16", "QHBoxLayout", "f_useAlpha"}, {"verticalLayout_5", "QVBoxLayout", "f_AlphaChannel"},
    {"horizontalLayout_7", "QHBoxLayout", "w_AlphaMainRow"}, {"horizontalLayout_8", "QHBoxLayout", "w_AlphaOptionsRow"},
    {"horizontalLayout_12", "QHBoxLayout", "f_ExportSettings"}, {"verticalLayout_11", "QVBoxLayout", "f_ExportSize"},
    {"horizontalLayout_13", "QHBoxLayout", "f_width"},    {"horizontalLayout_14", "QHBoxLayout", "f_height"},
    {"verticalLayout_4", "QVBoxLayout", "f_outputSize"}, {"verticalLayout_12", "QVBoxLayout", "f_About"},
    {"verticalLayout_8", "QVBoxLayout", "f_PreviewPanel"}, {"verticalLayout_9", "QVBoxLayout", "f_header"},
    {"verticalLayout_7", "QVBoxLayout", "f_title_line"}, {"horizontalLayout_11", "QHBoxLayout", "f_VisualizeOptions"},
    {"horizontalLayout_15", "QHBoxLayout", "f_textureinfo"},
};

// QAbstractButton covers push buttons and check boxes at once. Other classes give a null string,
// which compares equal to an empty one; rows for frames and combo boxes therefore leave their text
// null, as a real text there could never match.
QString textOf(QObject *object)
{
    if (auto *label = qobject_cast<QLabel *>(object))
        return label->text();
    if (auto *button = qobject_cast<QAbstractButton *>(object))
        return button->text();
    return QString();
}

bool sameImage(const QIcon &icon, const QString &path)
{
    // QIcon has no comparison of its own, so both are rendered at the same size and compared pixel
    // by pixel.
    return icon.pixmap(64, 64).toImage() == QIcon(path).pixmap(64, 64).toImage();
}

// Finds the layout item that holds `widget` and returns its alignment.
Qt::Alignment alignmentInParent(QWidget *widget)
{
    // The search covers the parent's whole subtree, so nested layouts are found, and layouts
    // inside sibling widgets too. The latter do no harm: they do not hold the widget and answer
    // -1.
    const QList<QLayout *> layouts = widget->parentWidget()->findChildren<QLayout *>();
    for (QLayout *layout : layouts) {
        const int index = layout->indexOf(widget);
        if (index >= 0)
            return layout->itemAt(index)->alignment();
    }
    // No layout holds the widget. All bits set equals none of the alignments expected in this
    // test, so the comparison fails instead of passing by chance.
    return Qt::Alignment(-1);
}

} // namespace

class LayoutTest : public QObject
{
    Q_OBJECT

private slots:
    void mainWindowWidgets_data();
    void mainWindowWidgets();
    void mainWindowLayouts();
    void windowProperties();
    void channelFramesDiffer();
    void iconsAndFlags();
    void aboutDialog();
    void aboutQtOpensOnTop();
};

void LayoutTest::mainWindowWidgets_data()
{
    QTest::addColumn<int>("row");
    // Only the index travels as test data; the row carries the widget's name, so a failure report
    // says which widget is wrong.
    for (int i = 0; i < int(std::size(kMainWindowWidgets)); ++i)
        QTest::newRow(kMainWindowWidgets[i].name) << i;
}

void LayoutTest::mainWindowWidgets()
{
    QFETCH(int, row);
    const WidgetRow &expected = kMainWindowWidgets[row];
    // A new window for each row keeps the rows independent, so that one can be run alone by its
    // name.
    MainWindow window;
    // Asking for all matches and demanding exactly one catches both a missing widget and a name
    // given twice. A plain findChild() would silently take one of two. The check also has to come
    // before first(), which needs a non-empty list.
    const QList<QWidget *> found = window.findChildren<QWidget *>(expected.name);
    QCOMPARE(found.size(), 1);
    QWidget *widget = found.first();
    // Both sides are const char pointers; QCOMPARE compares the characters behind them, not the
    // addresses.
    QCOMPARE(widget->metaObject()->className(), expected.className);
    QCOMPARE(widget->parentWidget()->objectName(), QString(expected.parent));
    if (expected.text)
        QCOMPARE(textOf(widget), QString(expected.text));
    if (expected.styleSheet)
        QCOMPARE(widget->styleSheet(), QString(expected.styleSheet));
    if (expected.minimum.isValid())
        QCOMPARE(widget->minimumSize(), expected.minimum);
    if (expected.maximum.isValid())
        QCOMPARE(widget->maximumSize(), expected.maximum);
    // Only the buttons with shortcuts name them in a tool tip; Overwrite shows its path; the
    // thumbnails say what the layout puts in their slot; the information line gives its whole text.
    const bool mayHaveTip = widget->objectName() == "btn_overwrite" || widget->objectName() == "btn_Export"
        || widget->objectName() == "lbl_texInfo" || widget->objectName().endsWith("Load")
        || (widget->objectName().startsWith("img_") && widget->objectName().endsWith("Preview")
            && widget->objectName() != "img_MainPreview");
    // Works in one direction only: a widget outside the exceptions must have no tool tip, while an
    // exception may have one or not. btn_RedLoad passes with a tip through its ending,
    // btn_RedRemove would fail with one.
    QVERIFY(widget->toolTip().isEmpty() || mayHaveTip);
}

void LayoutTest::mainWindowLayouts()
{
    MainWindow window;
    for (const auto &row : kMainWindowLayouts) {
        const QList<QLayout *> found = window.findChildren<QLayout *>(row[0]);
        // The whole table runs in one test function, so the message has to name the layout that is
        // missing or doubled. The first failure ends the test and later entries are not looked at.
        QVERIFY2(found.size() == 1, row[0]);
        QCOMPARE(found.first()->metaObject()->className(), row[1]);
        // For a nested layout parentWidget() climbs to the widget that carries the outermost one.
        // That is how three entries can name f_Header, although a widget has only one layout set
        // on it directly.
        QCOMPARE(found.first()->parentWidget()->objectName(), QString(row[2]));
    }
    // From here on come single margins and spacings that the table has no column for. QMargins
    // takes left, top, right, bottom, so (120, 0, 120, 3) indents both sides and leaves 3 below.
    QCOMPARE(window.findChild<QLayout *>("verticalLayout")->contentsMargins().bottom(), 15);
    QCOMPARE(window.findChild<QLayout *>("horizontalLayout_2")->contentsMargins(), QMargins(120, 0, 120, 3));
    QCOMPARE(window.findChild<QLayout *>("verticalLayout_13")->spacing(), 5);
    QCOMPARE(window.findChild<QLayout *>("horizontalLayout_16")->contentsMargins().left(), 14);
    QCOMPARE(window.findChild<QLayout *>("verticalLayout_9")->spacing(), 15);
    QCOMPARE(window.findChild<QLayout *>("verticalLayout_6")->contentsMargins(), QMargins(6, 0, 6, 0));
    QCOMPARE(window.findChild<QLayout *>("verticalLayout_6")->spacing(), 0);
}

void LayoutTest::windowProperties()
{
    MainWindow window;
    window.show();
    // A shown window is not on the screen at once; the test waits for it before it looks at sizes.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(window.windowModality(), Qt::ApplicationModal);
    QCOMPARE(window.minimumSize(), QSize(960, 720));
    QVERIFY(!window.acceptDrops());
    QCOMPARE(window.styleSheet(), QStringLiteral("background:rgb(30, 30, 30)"));
    QVERIFY(sameImage(window.windowIcon(), ":/resources/icon_app.png"));
    // Asks for less than the minimum on purpose: 400 x 300 has to end up as at least 960 x 720.
    // The short wait lets the event loop deliver the resize before the size is read.
    window.resize(400, 300);
    QTest::qWait(20);
    QVERIFY(window.width() >= 960 && window.height() >= 720);
    auto *splitter = window.findChild<QSplitter *>("splitter");
    QCOMPARE(splitter->orientation(), Qt::Horizontal);
    QCOMPARE(splitter->count(), 2);
    // The index is the position in the splitter, so this fixes the options panel before the
    // preview panel; the parents in the table alone would not show a swap.
    QCOMPARE(splitter->widget(0)->objectName(), QStringLiteral("f_OptionsPanel"));
    QCOMPARE(splitter->widget(1)->objectName(), QStringLiteral("f_PreviewPanel"));
    const QFont title = window.findChild<QLabel *>("lbl_TitleOptions")->font();
    QVERIFY(title.bold() && title.pointSize() == 12);
    QCOMPARE(window.findChild<QLabel *>("lbl_highMemory")->font().pointSize(), 7);
    // findChild() matches the whole name, so line_Title in the other header is not picked up.
    auto *line = window.findChild<QFrame *>("line");
    QCOMPARE(line->frameShape(), QFrame::HLine);
    QCOMPARE(line->frameShadow(), QFrame::Sunken);
    // An alignment given to a layout belongs to the layout item and cannot be read from the
    // widget, hence the search through the parent's layouts.
    QCOMPARE(alignmentInParent(line), Qt::AlignBottom);
    QCOMPARE(window.findChild<QFrame *>("f_About")->frameShape(), QFrame::NoFrame);
    QCOMPARE(window.findChild<QFrame *>("f_RedChannel")->frameShape(), QFrame::StyledPanel);
    QCOMPARE(window.findChild<QFrame *>("f_RedChannel")->frameShadow(), QFrame::Raised);
    QCOMPARE(alignmentInParent(window.findChild<QWidget *>("lbl_texInfo")), Qt::AlignLeft);
}

void LayoutTest::channelFramesDiffer()
{
    MainWindow window;
    auto thumb = [&](const char *name) { return window.findChild<QLabel *>(name); };
    // The channel rows are alike but not identical: red is fixed in both directions, green is
    // Preferred horizontally. Making them uniform breaks this test.
    QCOMPARE(thumb("img_RedPreview")->sizePolicy(), QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed));
    QCOMPARE(thumb("img_GreenPreview")->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    QVERIFY(thumb("img_RedPreview")->hasScaledContents());
    QVERIFY(thumb("img_GreenPreview")->hasScaledContents());
    QVERIFY(thumb("img_BluePreview")->hasScaledContents());
    QVERIFY(thumb("img_AlphaPreview")->hasScaledContents());
    // Names and heights share one index, in the order red, green, blue, alpha. Item 1 of each main
    // row is the spacer after the first item: for i = 0 it must be 10 x 20, for the other three 10
    // x 16.
    const char *rows[] = {"horizontalLayout_9", "horizontalLayout_3", "horizontalLayout_5", "horizontalLayout_7"};
    const int spacerHeights[] = {20, 16, 16, 16};
    for (int i = 0; i < 4; ++i) {
        QSpacerItem *spacer = window.findChild<QLayout *>(rows[i])->itemAt(1)->spacerItem();
        // spacerItem() returns null when the item is a widget or a layout, so this has to pass
        // before the spacer is used. An item inserted at the front of a row ends up here.
        QVERIFY(spacer);
        QCOMPARE(spacer->sizeHint(), QSize(10, spacerHeights[i]));
        QCOMPARE(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Maximum);
    }
    // Another deliberate difference: vertically the alpha frame is Preferred where the blue one is
    // Expanding.
    QCOMPARE(window.findChild<QFrame *>("f_AlphaChannel")->sizePolicy().verticalPolicy(), QSizePolicy::Preferred);
    QCOMPARE(window.findChild<QFrame *>("f_BlueChannel")->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    // The alpha frame sits in f_alpha, bottom-aligned below the top-aligned use-alpha row.
    QLayout *alphaLayout = window.findChild<QLayout *>("verticalLayout_13");
    // The index gives the order from top to bottom, so the check box row has to come first and the
    // alpha frame second.
    QCOMPARE(alphaLayout->itemAt(0)->widget()->objectName(), QStringLiteral("f_useAlpha"));
    QCOMPARE(alphaLayout->itemAt(0)->alignment(), Qt::AlignTop);
    QCOMPARE(alphaLayout->itemAt(1)->widget()->objectName(), QStringLiteral("f_AlphaChannel"));
    QCOMPARE(alphaLayout->itemAt(1)->alignment(), Qt::AlignBottom);
    // This one is the alignment of f_alpha itself within the options panel, not of anything inside
    // it.
    QCOMPARE(alignmentInParent(window.findChild<QWidget *>("f_alpha")), Qt::AlignTop);
}

void LayoutTest::iconsAndFlags()
{
    MainWindow window;
    // The object names do not tell the colour: icon_red_2, icon_red_3 and icon_red_4 sit in the
    // green, blue and alpha rows and show those icons.
    const char *iconLabels[][2] = {{"icon_red", ":/icons/red.png"}, {"icon_red_2", ":/icons/green.png"},
                                   {"icon_red_3", ":/icons/blue.png"}, {"icon_red_4", ":/icons/alpha.png"}};
    for (const auto &row : iconLabels) {
        auto *label = window.findChild<QLabel *>(row[0]);
        // A pixmap turned back into an image may have another pixel format than the loaded file,
        // and images only compare equal in the same format. The expected image is therefore
        // converted to whatever format the label gives.
        QCOMPARE(label->pixmap().toImage(), QImage(row[1]).convertToFormat(label->pixmap().toImage().format()));
        QVERIFY(label->hasScaledContents());
        QCOMPARE(label->alignment(), Qt::AlignCenter);
    }
    const char *toggles[][2] = {{"tggl_preview_r", ":/icons/red.png"}, {"tggl_preview_g", ":/icons/green.png"},
                                {"tggl_preview_b", ":/icons/blue.png"}, {"tggl_preview_a", ":/icons/alpha.png"}};
    for (const auto &row : toggles)
        QVERIFY(sameImage(window.findChild<QCheckBox *>(row[0])->icon(), row[1]));
    auto *about = window.findChild<QPushButton *>("btn_About");
    // Right-to-left on a single button puts its icon to the right of the text.
    QCOMPARE(about->layoutDirection(), Qt::RightToLeft);
    QVERIFY(about->isFlat());
    QVERIFY(sameImage(about->icon(), ":/icons/resources/icon_help.png"));
    // The preview boxes are left out of this check. The channel boxes are not caught by the
    // prefix, as they are spelled tggle_ with an e, so they must start unchecked.
    for (QCheckBox *box : window.findChildren<QCheckBox *>()) {
        if (!box->objectName().startsWith("tggl_preview_"))
            QVERIFY2(!box->isChecked(), qPrintable(box->objectName()));
    }
}

void LayoutTest::aboutDialog()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Gets one entry per showing. Only the number of entries is read at the end, as the dialogs
    // behind the pointers no longer exist by then.
    QList<QDialog *> opened;
    // Called from a handler while the dialog is open. The check macros leave the enclosing
    // function with a plain return when they fail, so this lambda must not return a value.
    auto inspect = [&](QWidget *widget) {
        auto *dialog = qobject_cast<QDialog *>(widget);
        opened.append(dialog);
        QCOMPARE(dialog->metaObject()->className(), "PopupAbout");
        QCOMPARE(dialog->objectName(), QStringLiteral("Popup_About_Main"));
        QCOMPARE(dialog->parentWidget(), &window);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("About"));
        // Read before the dialog is resized further down, so this is the size it opens with.
        QCOMPARE(dialog->size(), QSize(422, 342));
        QCOMPARE(dialog->styleSheet(), QStringLiteral("background-color:rgb(62, 62, 62);\ncolor: rgb(235, 235, 235);"));
        QVERIFY(sameImage(dialog->windowIcon(), ":/resources/icon_app.png"));
        auto *banner = dialog->findChild<QLabel *>("img_tool");
        // The picture itself is 1188 x 321 and is scaled into a label of at most 249 x 68. The
        // ratios, about 3.70 and 3.66, are close enough that it is hardly distorted.
        QCOMPARE(banner->pixmap().size(), QSize(1188, 321));
        QVERIFY(banner->hasScaledContents());
        QCOMPARE(banner->maximumSize(), QSize(249, 68));
        QVERIFY(banner->width() <= 249 && banner->height() == 68);
        QCOMPARE(dialog->findChild<QLabel *>("lbl_version")->text(), QStringLiteral("Version 1.0.0"));
        for (const char *name : {"lbl_version", "lbl_Developed", "lbl_contact", "lbl_textQt", "btn_aboutQt"})
            QCOMPARE(dialog->findChild<QWidget *>(name)->styleSheet(), QString(kGrey));
        QVERIFY(!dialog->findChild<QLabel *>("lbl_Developed")->text().isEmpty());
        QVERIFY(!dialog->findChild<QLabel *>("lbl_contact")->text().isEmpty());
        auto *notice = dialog->findChild<QLabel *>("lbl_textQt");
        QCOMPARE(notice->text(),
                 QStringLiteral("This application uses the Qt GUI toolkit under the GNU LGPLv3. For more details, see "
                                "the README.txt included in the installation folder or click below to view Qt "
                                "information."));
        QVERIFY(notice->wordWrap());
        QCOMPARE(notice->maximumWidth(), 400);
        QCOMPARE(notice->font().pointSize(), 6);
        auto *aboutQt = dialog->findChild<QPushButton *>("btn_aboutQt");
        QCOMPARE(aboutQt->text(), QStringLiteral("More details about Qt"));
        QVERIFY(aboutQt->isFlat());
        QCOMPARE(aboutQt->font().pointSize(), 7);
        // Makes the dialog much larger than its 422 x 342, to show that the banner is held by its
        // maximum size and does not grow along. The wait lets the layout settle before the second
        // measurement.
        dialog->resize(800, 700);
        QTest::qWait(10);
        QVERIFY(banner->width() <= 249 && banner->height() == 68);
        // Has to stay last: Escape closes the dialog, and the click that opened it can then
        // return.
        QTest::keyClick(dialog, Qt::Key_Escape);
    };
    // A second round shows that the button still works after the first dialog has been destroyed,
    // and that the new dialog is complete again.
    for (int showing = 0; showing < 2; ++showing) {
        DialogScript dialogs;
        // Becomes null by itself when the dialog is deleted, which a plain pointer would not. It
        // lives outside the handler so that it can be read after the click.
        QPointer<QDialog> dialog;
        dialogs.handle([&](QWidget *widget) {
            dialog = qobject_cast<QDialog *>(widget);
            inspect(widget);
        });
        // The handler must be queued by now, since the next line already expects it to have run.
        QTest::mouseClick(window.findChild<QPushButton *>("btn_About"), Qt::LeftButton);
        QVERIFY(dialogs.finished());
        QVERIFY(dialogs.unexpected.isEmpty());
        QVERIFY(dialog.isNull()); // destroyed once closed
        // The main window is application-modal itself, so with the dialog gone it is the active
        // modal widget again; null would be wrong here.
        QCOMPARE(QApplication::activeModalWidget(), &window);
    }
    QCOMPARE(opened.size(), 2);
}

void LayoutTest::aboutQtOpensOnTop()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    DialogScript dialogs;
    QString aboutQtTitle;
    // The handlers take the dialogs in the order they open: this one gets the About dialog, the
    // next one the box opened from it. The click below opens that box while this handler is still
    // running, so the second handler starts and ends inside it.
    dialogs.handle([&](QWidget *about) {
        QTest::mouseClick(about->findChild<QPushButton *>("btn_aboutQt"), Qt::LeftButton);
        QCOMPARE(QApplication::activeModalWidget(), about); // back on the About dialog
        QTest::keyClick(about, Qt::Key_Escape);
    });
    dialogs.handle([&](QWidget *box) {
        // Copied out while the box is open and compared after everything has closed.
        aboutQtTitle = box->windowTitle();
        // Closes the box and so lets the click in the first handler return. The cast is needed
        // because handlers receive a QWidget, which has no accept().
        qobject_cast<QDialog *>(box)->accept();
    });
    QTest::mouseClick(window.findChild<QPushButton *>("btn_About"), Qt::LeftButton);
    QVERIFY(dialogs.finished());
    // Still empty if the second handler never ran, so this also proves that the inner box was
    // reached.
    QCOMPARE(aboutQtTitle, QStringLiteral("About Qt"));
    QVERIFY(dialogs.unexpected.isEmpty());
}

// Widgets cannot be built without an application object; the generated main() makes one before it
// runs the test slots.
QTEST_MAIN(LayoutTest)
#include "tst_layout.moc"
