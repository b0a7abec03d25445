#include "browsertabwidget.h"
#include "documentviewfixture.h"
#include "mainwindowform.h"

#include <QCursor>
#include <QGridLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTest>
#include <QTextLayout>
#include <QToolButton>
#include <QTranslator>

// The form on a window that has a slot for each button the form connects by name.
class FormWindow : public QMainWindow
{
    Q_OBJECT

public:
    FormWindow() { form.setupUi(this); }

    MainWindowForm form;
    QStringList clicked;

private slots:
    void on_btnOpenFile_clicked() { clicked << "btnOpenFile"; }
    void on_btnBookmarks_clicked() { clicked << "btnBookmarks"; }
    void on_btnView_clicked() { clicked << "btnView"; }
    void on_btnZoomOut_clicked() { clicked << "btnZoomOut"; }
    void on_btnZoomIn_clicked() { clicked << "btnZoomIn"; }
    void on_btnZoomToOne_clicked() { clicked << "btnZoomToOne"; }
    void on_btnZoomToFit_clicked() { clicked << "btnZoomToFit"; }
    void on_btnDoublePage_clicked() { clicked << "btnDoublePage"; }
    void on_btnSinglePage_clicked() { clicked << "btnSinglePage"; }
    void on_btnFirstPage_clicked() { clicked << "btnFirstPage"; }
    void on_btnLastPage_clicked() { clicked << "btnLastPage"; }
    void on_btnPreviousPage_clicked() { clicked << "btnPreviousPage"; }
    void on_btnNextPage_clicked() { clicked << "btnNextPage"; }
    void on_btnAllPageLeftRotate_clicked() { clicked << "btnAllPageLeftRotate"; }
    void on_btnAllPageRightRotate_clicked() { clicked << "btnAllPageRightRotate"; }
    void on_btnSinglePageLeftRotate_clicked() { clicked << "btnSinglePageLeftRotate"; }
    void on_btnSinglePageRightRotate_clicked() { clicked << "btnSinglePageRightRotate"; }
    void on_btnPrint_clicked() { clicked << "btnPrint"; }
    void on_btnSave_clicked() { clicked << "btnSave"; }
    void on_btnExport_clicked() { clicked << "btnExport"; }
};

namespace {

const QColor kWindowBackground(240, 240, 240);

// Translates every text of the context "MainWindow" by putting a marker in front.
class MarkingTranslator : public QTranslator
{
public:
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        if (QByteArray(context) != "MainWindow" || !*source)
            return QString();
        return QStringLiteral("#") + QString::fromUtf8(source);
    }
};

// A layout's items as names: a widget's or layout's object name (with "*N" for a stretch factor and
// "@row,column" in a grid), "vspacer" and "hspacer" for the form's two kinds of spacer.
QStringList itemsOf(QLayout* layout)
{
    QStringList names;
    auto* box = qobject_cast<QBoxLayout*>(layout);
    auto* grid = qobject_cast<QGridLayout*>(layout);
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        QString name;
        if (QSpacerItem* spacer = item->spacerItem()) {
            const QSizePolicy policy = spacer->sizePolicy();
            if (spacer->sizeHint() == QSize(20, 40) && policy.horizontalPolicy() == QSizePolicy::Minimum &&
                policy.verticalPolicy() == QSizePolicy::Expanding)
                name = QStringLiteral("vspacer");
            else if (spacer->sizeHint() == QSize(40, 20) &&
                     policy.horizontalPolicy() == QSizePolicy::Expanding &&
                     policy.verticalPolicy() == QSizePolicy::Minimum)
                name = QStringLiteral("hspacer");
            else
                name = QStringLiteral("odd spacer");
        } else if (item->widget()) {
            name = item->widget()->objectName();
        } else if (item->layout()) {
            name = item->layout()->objectName();
        }
        if (box && box->stretch(i) != 0)
            name += QStringLiteral("*%1").arg(box->stretch(i));
        if (grid) {
            int row, column, rowSpan, columnSpan;
            grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
            name += QStringLiteral("@%1,%2").arg(row).arg(column);
        }
        names << name;
    }
    return names;
}

QImage crop(QWidget* window, QWidget* widget)
{
    return window->grab(QRect(widget->mapTo(window, QPoint(0, 0)), widget->size())).toImage();
}

// The picture as the style sheet paints it on the window's background.
QImage onBackground(const QString& resource, const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(kWindowBackground);
    QPainter painter(&image);
    painter.drawImage(QRect(QPoint(0, 0), size), QImage(resource));
    return image;
}

int maxDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 255;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            worst = qMax(worst, qMax(qAbs(p.red() - q.red()),
                                     qMax(qAbs(p.green() - q.green()), qAbs(p.blue() - q.blue()))));
        }
    }
    return worst;
}

bool near(const QColor& a, const QColor& b, int tolerance = 6)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

// Shows the form's reader page with the mouse away from every button, wherever an earlier test left it.
bool showReaderPage(FormWindow& window)
{
    window.form.stackedWidget->setCurrentWidget(window.form.readerPage);
    QCursor::setPos(window.mapToGlobal(QPoint(window.width() - 5, window.height() - 5)));
    window.show();
    return QTest::qWaitForWindowExposed(&window);
}

void setToolbarEnabled(MainWindowForm& form, bool enabled)
{
    for (QWidget* child : form.toolbarWidget->findChildren<QWidget*>())
        child->setEnabled(enabled);
}

QMargins styleDefaultMargins(QWidget* widget)
{
    QStyle* style = widget->style();
    return QMargins(style->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, widget),
                    style->pixelMetric(QStyle::PM_LayoutTopMargin, nullptr, widget),
                    style->pixelMetric(QStyle::PM_LayoutRightMargin, nullptr, widget),
                    style->pixelMetric(QStyle::PM_LayoutBottomMargin, nullptr, widget));
}

const int kAnySpacing = -100;

} // namespace

class TestMainWindowForm : public QObject
{
    Q_OBJECT

private slots:
    void widgets_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("parentName");
        QTest::addColumn<QVariantMap>("properties");

        auto row = [](const char* name, const char* className, const char* parent, const QVariantMap& props) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(className)
                                << QString::fromLatin1(parent) << props;
        };
        const QVariantMap none;
        row("MainWindow", "FormWindow", "",
            {{"size", QSize(1104, 760)}, {"minimumSize", QSize(1104, 760)}, {"windowTitle", "MainWindow"}});
        row("centralwidget", "QWidget", "MainWindow", {{"focusPolicy", QVariant::fromValue(Qt::ClickFocus)}});
        row("stackedWidget", "QStackedWidget", "centralwidget", {{"currentIndex", 0}});
        row("homePage", "QWidget", "stackedWidget", none);
        const char* homeButtons[][2] = {{"btnHomePdf", "PDF Reader"},         {"btnHomePst", "PST Reader"},
                                        {"btnHomeWinmail", "Winmail Reader"}, {"btnHomeWpd", "WPD Reader"},
                                        {"btnHomeDjvu", "DjVu Reader"},       {"btnHomeXps", "XPS Reader"},
                                        {"btnHomeVisio", "Visio Reader"}};
        for (const auto& b : homeButtons)
            row(b[0], "QPushButton", "homePage", {{"minimumSize", QSize(240, 142)}, {"text", b[1]}});
        row("readerPage", "QWidget", "stackedWidget", none);
        row("toolbarWidget", "QWidget", "readerPage",
            {{"minimumSize", QSize(0, 67)}, {"styleSheet", "QLabel:disabled { color: #c8c8c8; }"}});
        const char* toolButtons[][3] = {
            {"btnView", "View thumbnails or content only", "1"},
            {"btnDoublePage", "View two pages", "1"},
            {"btnSinglePage", "View page by page", "1"},
            {"btnZoomOut", "Zoom out", ""},
            {"btnZoomIn", "Zoom in", ""},
            {"btnZoomToOne", "Display actual size", ""},
            {"btnZoomToFit", "Zoom to fit window", ""},
            {"btnFirstPage", "First page", ""},
            {"btnPreviousPage", "Previous page", ""},
            {"btnNextPage", "Next page", ""},
            {"btnLastPage", "Last page", ""},
            {"btnAllPageLeftRotate", "90° counterclockwise all pages", ""},
            {"btnAllPageRightRotate", "90° clockwise all pages", ""},
            {"btnSinglePageLeftRotate", "90° counterclockwise current page", ""},
            {"btnSinglePageRightRotate", "90° clockwise current page", ""},
            {"btnBookmarks", "", ""},
            {"btnPrint", "Print", ""},
            {"btnSave", "Save as PDF", ""},
            {"btnExport", "Extract images", ""},
        };
        for (const auto& b : toolButtons)
            row(b[0], "QToolButton", "toolbarWidget",
                {{"toolTip", QString::fromUtf8(b[1])},
                 {"checkable", *b[2] != 0},
                 {"checked", false},
                 {"enabled", true},
                 {"text", ""},
                 {"styleSheet", ""}});
        const char* captions[][2] = {{"label_2", "View"},      {"label_3", "Page"},
                                     {"label_4", "Zoom"},      {"label_6", "Zoom to Fit"},
                                     {"label_5", "TurnPage"},  {"label_7", "Rotate"},
                                     {"label_8", "Bookmarks"}, {"label_9", "Print"},
                                     {"label_10", "Export"},   {"label_11", "Search"}};
        for (const auto& c : captions)
            row(c[0], "QLabel", "toolbarWidget",
                {{"text", c[1]},
                 {"alignment", QVariant::fromValue(Qt::Alignment(Qt::AlignCenter))},
                 {"enabled", true}});
        row("searchBox", "QLineEdit", "toolbarWidget",
            {{"minimumSize", QSize(150, 0)},
             {"maximumSize", QSize(240, QWIDGETSIZE_MAX)},
             {"accessibleName", ""},
             {"placeholderText", "Search"},
             {"text", ""}});
        // No minimum height of their own: on a small screen the window's minimum is all the screen
        // allows, and the tabs take what the toolbar leaves of it.
        const QVariantMap tabs{
            {"minimumSize", QSize(0, 0)},
            {"sizePolicy", QVariant::fromValue(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred))},
            {"usesScrollButtons", false},
            {"documentMode", true},
            {"tabsClosable", true},
            {"tabBarAutoHide", false},
            {"currentIndex", -1}};
        for (const char* prefix : {"", "winmail"}) {
            const bool reader = !*prefix;
            auto name = [prefix](const char* readerName, const char* winmailName) {
                return *prefix ? winmailName : readerName;
            };
            row(name("readerContentStack", "winmailContentStack"), "QStackedWidget",
                name("readerPage", "winmailPage"), {{"currentIndex", 1}});
            row(name("tabPage", "winmailTabPage"), "QWidget",
                name("readerContentStack", "winmailContentStack"), none);
            row(name("tabWidget", "winmailTabWidget"), "BrowserTabWidget", name("tabPage", "winmailTabPage"),
                tabs);
            const char* emptyPage = name("emptyPage", "winmailEmptyPage");
            row(emptyPage, "QWidget", name("readerContentStack", "winmailContentStack"), none);
            row(name("arrowLabel", "winmailArrowLabel"), "QLabel", emptyPage,
                {{"minimumSize", QSize(100, 100)}, {"text", ""}});
            row(name("label", "winmailEmptyLabel"), "QLabel", emptyPage,
                {{"text", "Add or drag files here"}});
            row(name("btnOpenFile", "btnOpenWinmailFile"), "QPushButton", emptyPage,
                {{"minimumSize", QSize(180, 40)}, {"text", QStringLiteral("＋ Add File(s)")}});
            if (reader)
                row("winmailPage", "QWidget", "stackedWidget", none);
        }
        row("pstPage", "QWidget", "stackedWidget", none);
    }

    void widgets()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QString, parentName);
        QFETCH(QVariantMap, properties);

        FormWindow window;
        QWidget* widget = name == "MainWindow" ? &window : window.findChild<QWidget*>(name);
        QVERIFY2(widget, qPrintable(name));
        QCOMPARE(widget->objectName(), name);
        QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
        QCOMPARE(widget->parentWidget() ? widget->parentWidget()->objectName() : QString(), parentName);
        for (auto it = properties.cbegin(); it != properties.cend(); ++it)
            QCOMPARE(widget->property(it.key().toLatin1()), it.value());
    }

    void layouts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<int>("spacing");
        QTest::addColumn<QVariant>("margins");
        QTest::addColumn<QStringList>("items");

        const QVariant zero = QVariant::fromValue(QMargins(0, 0, 0, 0));
        const QVariant styleDefault = QStringLiteral("style default");
        const QVariant unchecked;
        QTest::newRow("verticalLayout_2") << "verticalLayout_2"
                                          << "QVBoxLayout"
                                          << "centralwidget" << 0 << zero << QStringList{"stackedWidget"};
        QTest::newRow("homePageLayout") << "homePageLayout"
                                        << "QVBoxLayout"
                                        << "homePage" << 26 << QVariant::fromValue(QMargins(40, 36, 40, 48))
                                        << QStringList{"vspacer", "homeModulesGrid", "vspacer"};
        QTest::newRow("homeModulesGrid")
            << "homeModulesGrid"
            << "QGridLayout"
            << "" << 20 << unchecked
            << QStringList{"btnHomePdf@0,0",  "btnHomePst@0,1", "btnHomeWinmail@0,2", "btnHomeWpd@0,3",
                           "btnHomeDjvu@1,0", "btnHomeXps@1,1", "btnHomeVisio@1,2"};
        QTest::newRow("readerPageLayout")
            << "readerPageLayout"
            << "QVBoxLayout"
            << "readerPage" << 0 << zero << QStringList{"toolbarWidget", "readerContentStack*1"};
        QTest::newRow("horizontalLayout_3")
            << "horizontalLayout_3"
            << "QHBoxLayout"
            << "toolbarWidget" << 6 << QVariant::fromValue(QMargins(5, 10, 5, 10))
            << QStringList{"verticalLayout_3", "hspacer",           "verticalLayout_4",  "verticalLayout_5",
                           "verticalLayout_7", "verticalLayout_6",  "verticalLayout_8",  "hspacer",
                           "verticalLayout_9", "verticalLayout_10", "verticalLayout_11", "verticalLayout_12",
                           "hspacer"};
        const char* groups[][4] = {
            {"verticalLayout_3", "horizontalLayout_4", "label_2", "btnView"},
            {"verticalLayout_4", "horizontalLayout_6", "label_3", "btnDoublePage btnSinglePage"},
            {"verticalLayout_5", "horizontalLayout_7", "label_4", "btnZoomOut btnZoomIn btnZoomToOne"},
            {"verticalLayout_7", "horizontalLayout_9", "label_6", "btnZoomToFit"},
            {"verticalLayout_6", "turnPageLayout", "label_5",
             "btnFirstPage btnPreviousPage btnNextPage btnLastPage"},
            {"verticalLayout_8", "horizontalLayout_8", "label_7",
             "btnAllPageLeftRotate btnAllPageRightRotate btnSinglePageLeftRotate btnSinglePageRightRotate"},
            {"verticalLayout_9", "horizontalLayout_10", "label_8", "btnBookmarks"},
            {"verticalLayout_10", "horizontalLayout_11", "label_9", "btnPrint"},
            {"verticalLayout_11", "horizontalLayout_12", "label_10", "btnSave btnExport"},
        };
        for (const auto& g : groups) {
            QTest::newRow(g[0]) << g[0] << "QVBoxLayout"
                                << "" << 2 << unchecked << QStringList{g[1], g[2]};
            // The "View" group's button row keeps the style's spacing.
            const int rowSpacing = QByteArray(g[1]) == "horizontalLayout_4" ? kAnySpacing : 0;
            QTest::newRow(g[1]) << g[1] << "QHBoxLayout"
                                << "" << rowSpacing << unchecked << QString::fromLatin1(g[3]).split(' ');
        }
        QTest::newRow("verticalLayout_12") << "verticalLayout_12"
                                           << "QVBoxLayout"
                                           << "" << 2 << unchecked << QStringList{"searchBox", "label_11"};
        for (const char* prefix : {"", "winmail"}) {
            auto name = [prefix](const char* readerName, const char* winmailName) {
                return QString::fromLatin1(*prefix ? winmailName : readerName);
            };
            const QString tabPageLayout = name("tabPageLayout", "winmailTabPageLayout");
            QTest::newRow(qPrintable(tabPageLayout))
                << tabPageLayout << "QVBoxLayout" << name("tabPage", "winmailTabPage") << 0 << zero
                << QStringList{name("tabWidget", "winmailTabWidget")};
            const QString emptyLayout = name("verticalLayout", "winmailEmptyPageLayout");
            const QStringList rows{name("horizontalLayout_5", "winmailArrowLayout"),
                                   name("horizontalLayout_2", "winmailEmptyTextLayout"),
                                   name("horizontalLayout", "winmailOpenFileLayout")};
            QTest::newRow(qPrintable(emptyLayout))
                << emptyLayout << "QVBoxLayout" << name("emptyPage", "winmailEmptyPage") << 20 << styleDefault
                << QStringList{"vspacer", rows[0], rows[1], rows[2], "vspacer"};
            const QStringList centred{name("arrowLabel", "winmailArrowLabel"),
                                      name("label", "winmailEmptyLabel"),
                                      name("btnOpenFile", "btnOpenWinmailFile")};
            for (int i = 0; i < 3; ++i)
                QTest::newRow(qPrintable(rows[i]))
                    << rows[i] << "QHBoxLayout"
                    << "" << kAnySpacing << unchecked << QStringList{"hspacer", centred[i], "hspacer"};
        }
        QTest::newRow("winmailPageLayout")
            << "winmailPageLayout"
            << "QVBoxLayout"
            << "winmailPage" << 0 << zero << QStringList{"winmailContentStack"};
        QTest::newRow("pstPageLayout") << "pstPageLayout"
                                       << "QVBoxLayout"
                                       << "pstPage" << 0 << zero << QStringList{};
    }

    void layouts()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QString, owner);
        QFETCH(int, spacing);
        QFETCH(QVariant, margins);
        QFETCH(QStringList, items);

        FormWindow window;
        auto* layout = window.findChild<QLayout*>(name);
        QVERIFY2(layout, qPrintable(name));
        QCOMPARE(QString::fromLatin1(layout->metaObject()->className()), className);
        if (!owner.isEmpty())
            QCOMPARE(window.findChild<QWidget*>(owner)->layout(), layout);
        if (spacing != kAnySpacing)
            QCOMPARE(layout->spacing(), spacing);
        if (margins.typeId() == QMetaType::QString)
            QCOMPARE(layout->contentsMargins(), styleDefaultMargins(layout->parentWidget()));
        else if (margins.isValid())
            QCOMPARE(layout->contentsMargins(), margins.value<QMargins>());
        QCOMPARE(itemsOf(layout), items);
    }

    void pagesInOrder()
    {
        FormWindow window;
        MainWindowForm& f = window.form;
        QCOMPARE(f.stackedWidget->count(), 4);
        const QList<QWidget*> pages{f.homePage, f.readerPage, f.winmailPage, f.pstPage};
        for (int i = 0; i < pages.size(); ++i)
            QCOMPARE(f.stackedWidget->widget(i), pages.at(i));
        QCOMPARE(f.readerContentStack->widget(0), f.tabPage);
        QCOMPARE(f.readerContentStack->widget(1), f.emptyPage);
        QCOMPARE(f.winmailContentStack->widget(0), f.winmailTabPage);
        QCOMPARE(f.winmailContentStack->widget(1), f.winmailEmptyPage);
        QCOMPARE(f.readerContentStack->currentWidget(), f.emptyPage);
        QCOMPARE(f.winmailContentStack->currentWidget(), f.winmailEmptyPage);
        QCOMPARE(window.centralWidget(), f.centralwidget);
    }

    void textsAreTranslatedInTheMainWindowContext()
    {
        MarkingTranslator translator;
        QVERIFY(QCoreApplication::installTranslator(&translator));
        FormWindow window;
        QCoreApplication::removeTranslator(&translator);

        QCOMPARE(window.windowTitle(), QStringLiteral("#MainWindow"));
        int texts = 0;
        for (QWidget* widget : window.findChildren<QWidget*>()) {
            for (const char* property : {"text", "toolTip", "placeholderText"}) {
                const QVariant value = widget->property(property);
                if (value.typeId() != QMetaType::QString || value.toString().isEmpty())
                    continue;
                ++texts;
                QVERIFY2(value.toString().startsWith('#'),
                         qPrintable(widget->objectName() + ": " + value.toString()));
            }
        }
        // Seven home buttons, 18 tool tips, 10 captions, the search box's placeholder, a label and a button
        // on each empty page: an untranslated text fails above, a missing one here.
        QCOMPARE(texts, 7 + 18 + 10 + 1 + 4);
    }

    void buttonsReachTheirSlotsByName_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name : {"btnOpenFile",
                                 "btnBookmarks",
                                 "btnView",
                                 "btnZoomOut",
                                 "btnZoomIn",
                                 "btnZoomToOne",
                                 "btnZoomToFit",
                                 "btnDoublePage",
                                 "btnSinglePage",
                                 "btnFirstPage",
                                 "btnLastPage",
                                 "btnPreviousPage",
                                 "btnNextPage",
                                 "btnAllPageLeftRotate",
                                 "btnAllPageRightRotate",
                                 "btnSinglePageLeftRotate",
                                 "btnSinglePageRightRotate",
                                 "btnPrint",
                                 "btnSave",
                                 "btnExport"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void buttonsReachTheirSlotsByName()
    {
        QFETCH(QString, name);
        FormWindow window;
        auto* button = window.findChild<QAbstractButton*>(name);
        QVERIFY(button);
        button->click();
        QCOMPARE(window.clicked, QStringList{name});
    }

    void styleSheetReachesTheWidgets()
    {
        FormWindow window;
        MainWindowForm& f = window.form;
        QVERIFY(showReaderPage(window));

        const QImage shot = window.grab().toImage();
        QCOMPARE(shot.pixelColor(shot.width() - 3, shot.height() - 3), kWindowBackground);

        QCOMPARE(f.label_4->font().pixelSize(), 12);
        QCOMPARE(f.label_4->palette().color(QPalette::Active, QPalette::WindowText), QColor(43, 43, 43));
        QCOMPARE(f.label_4->palette().color(QPalette::Disabled, QPalette::WindowText), QColor("#c8c8c8"));
        QCOMPARE(f.label->palette().color(QPalette::WindowText), QColor(139, 139, 139));
        QCOMPARE(f.label->font().pixelSize(), 15);
        QCOMPARE(f.btnOpenFile->font().pixelSize(), 15);
        QCOMPARE(f.searchBox->font().pixelSize(), 12);

        // The open button: a blue gradient from top to bottom with white text.
        const QImage open = crop(&window, f.btnOpenFile);
        const QColor top = open.pixelColor(open.width() / 2, 1);
        const QColor bottom = open.pixelColor(open.width() / 2, open.height() - 2);
        QVERIFY2(near(top, QColor(101, 151, 223), 8), qPrintable(top.name()));
        QVERIFY2(near(bottom, QColor(82, 115, 184), 8), qPrintable(bottom.name()));
        bool white = false;
        for (int x = 0; x < open.width() && !white; ++x)
            white = open.pixelColor(x, open.height() / 2) == Qt::white;
        QVERIFY(white);

        // The search box: a light grey border, blue and two pixels wide with the focus.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const int mid = f.searchBox->height() / 2;
        QImage box = crop(&window, f.searchBox);
        QCOMPARE(box.pixelColor(0, mid), QColor(0xDC, 0xDC, 0xDC));
        f.searchBox->setFocus();
        QTRY_VERIFY(f.searchBox->hasFocus());
        box = crop(&window, f.searchBox);
        QCOMPARE(box.pixelColor(0, mid), QColor(150, 180, 246));
        QCOMPARE(box.pixelColor(1, mid), QColor(150, 180, 246));
    }

    void toolbarPictures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("normal");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("disabled");

        const char* rows[][5] = {
            {"btnView", "42", "pic_btn_view2_n", "pic_btn_view1_n", "pic_btn_view2_n_2"},
            {"btnDoublePage", "34", "pic_btn_page_two_n", "pic_btn_page_two_p", "pic_btn_page_two_n_2"},
            {"btnSinglePage", "34", "pic_btn_page_continue_n", "pic_btn_page_continue_p",
             "pic_btn_page_continue_n_2"},
            {"btnZoomOut", "34", "pic_btn_single_zoom_out_n", "pic_btn_single_zoom_out_p",
             "pic_btn_single_zoom_out_n_2"},
            {"btnZoomIn", "30", "pic_btn_single_zoom_in_n", "pic_btn_single_zoom_in_p",
             "pic_btn_single_zoom_in_n_2"},
            {"btnZoomToOne", "34", "pic_btn_single_zoom_original_n", "pic_btn_single_zoom_original_p",
             "pic_btn_single_zoom_original_n_2"},
            {"btnZoomToFit", "42", "btn_zoom_-single_-stretch_width_n", "btn_zoom_-single_-stretch_width_p",
             "btn_zoom_-single_-stretch_width_n 2"},
            {"btnFirstPage", "30", "pic_btn_first_n", "pic_btn_first_p", "pic_btn_first_n_2"},
            {"btnPreviousPage", "24", "pic_btn_-previous_n", "pic_btn_-previous_p", "pic_btn_-previous_n_2"},
            {"btnNextPage", "24", "pic_btn_next_n", "pic_btn_next_p", "pic_btn_next_n_2"},
            {"btnLastPage", "30", "pic_btn_last_n", "pic_btn_last_p", "pic_btn_last_n_2"},
            {"btnAllPageLeftRotate", "34", "pic_btn_grop_rota_left_n", "pic_btn_grop_rota_left_p",
             "pic_btn_grop_rota_left_n_2"},
            {"btnAllPageRightRotate", "32", "pic_btn_grop_rota_right_n", "pic_btn_grop_rota_right_p",
             "pic_btn_grop_rota_right_n_2"},
            {"btnSinglePageLeftRotate", "32", "pic_btn_grop_rotateo_left_n", "pic_btn_grop_rotateo_left_p",
             "pic_btn_grop_rotateo_left_n_2"},
            {"btnSinglePageRightRotate", "34", "pic_btn_grop_rotateo_right_n", "pic_btn_grop_rotateo_right_p",
             "pic_btn_grop_rotateo_right_n_2"},
            {"btnBookmarks", "42", "pic_btn_bookmark_n", "pic_btn_bookmark_p", "pic_btn_bookmark_n_2"},
            {"btnPrint", "42", "pic_btn_print_n", "pic_btn_print_p", "pic_btn_print_n_2"},
            {"btnSave", "34", "pic_btn_save_as_n", "pic_btn_save_as_p", "pic_btn_save_as_n_2"},
            {"btnExport", "34", "pic_btn_extract_image_n", "pic_btn_extract_image_p",
             "pic_btn_extract_image_n_2"},
        };
        auto resource = [](const char* base) {
            return QStringLiteral(":/img/%1.png").arg(QString::fromUtf8(base));
        };
        for (const auto& r : rows)
            QTest::newRow(r[0]) << QString::fromLatin1(r[0]) << QByteArray(r[1]).toInt() << resource(r[2])
                                << resource(r[3]) << resource(r[4]);
    }

    // Each state of each button shows its own picture, unstretched: the pictures are as large as the
    // buttons.
    void toolbarPictures()
    {
        QFETCH(QString, name);
        QFETCH(int, width);
        QFETCH(QString, normal);
        QFETCH(QString, second);
        QFETCH(QString, disabled);

        FormWindow window;
        QVERIFY(showReaderPage(window));
        auto* button = window.findChild<QToolButton*>(name);
        QVERIFY(button);
        // The style sheet's width and height reach the button (which Qt makes a few pixels larger).
        const QSize size = button->size();
        QCOMPARE(size.width() - width, size.height() - 24);
        QVERIFY(size.width() - width < 6);
        for (const QString& picture : {normal, second, disabled})
            QCOMPARE(QImage(picture).size(), size);

        QCOMPARE(maxDifference(crop(&window, button), onBackground(normal, size)), 0);

        if (button->isCheckable()) {
            button->setChecked(true);
        } else {
            QTest::mouseMove(button, button->rect().center());
            QTRY_VERIFY(button->underMouse());
        }
        QTRY_COMPARE(maxDifference(crop(&window, button), onBackground(second, size)), 0);

        // A disabled button shows its disabled picture whether it is checked or not.
        button->setEnabled(false);
        QCOMPARE(maxDifference(crop(&window, button), onBackground(disabled, size)), 0);
        button->setChecked(false);
        QCOMPARE(maxDifference(crop(&window, button), onBackground(disabled, size)), 0);
    }

    // The window at its smallest shows every toolbar item whole, side by side, and every caption
    // fits its text.
    void toolbarFitsTheSmallestWindow()
    {
        FormWindow window;
        MainWindowForm& f = window.form;
        f.stackedWidget->setCurrentWidget(f.readerPage);
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.size(), QSize(1104, 760));
        QVERIFY(window.minimumSizeHint().width() <= 1104);

        const QRect bar = f.toolbarWidget->rect();
        int right = 0;
        for (QWidget* child : f.toolbarWidget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            QVERIFY2(bar.contains(child->geometry()), qPrintable(child->objectName()));
            if (auto* caption = qobject_cast<QLabel*>(child))
                QVERIFY2(caption->width() >= caption->fontMetrics().horizontalAdvance(caption->text()),
                         qPrintable(caption->text()));
        }
        for (QToolButton* button : f.toolbarWidget->findChildren<QToolButton*>()) {
            QVERIFY2(button->x() >= right, qPrintable(button->objectName()));
            right = button->geometry().right();
        }
        QVERIFY(f.searchBox->x() > right);
    }

    // The full-width plus sign of "＋ Add File(s)" needs a font that has it (fonts-noto-cjk).
    void everyGlyphOfTheOpenButtonIsInAFont()
    {
        FormWindow window;
        window.ensurePolished();
        window.form.btnOpenFile->ensurePolished();
        QTextLayout layout(window.form.btnOpenFile->text(), window.form.btnOpenFile->font());
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        QVERIFY(!runs.isEmpty());
        bool plusFound = false;
        for (const QGlyphRun& run : runs) {
            QVERIFY2(!run.glyphIndexes().contains(0), qPrintable(run.rawFont().familyName()));
            plusFound = plusFound || run.rawFont().supportsCharacter(QChar(0xFF0B));
        }
        QVERIFY(plusFound);
    }

    void screenshots()
    {
        FormWindow window;
        MainWindowForm& f = window.form;
        setToolbarEnabled(f, false);
        QVERIFY(showReaderPage(window));
        QVERIFY(leaftest::saveScreenshot(window.grab().toImage(), "reader-empty.png"));
        QVERIFY(leaftest::saveScreenshot(crop(&window, f.toolbarWidget), "toolbar-disabled.png"));

        setToolbarEnabled(f, true);
        QVERIFY(leaftest::saveScreenshot(crop(&window, f.toolbarWidget), "toolbar-normal.png"));

        f.btnView->setChecked(true);
        f.btnSinglePage->setChecked(true);
        QTest::mouseMove(f.btnZoomIn, f.btnZoomIn->rect().center());
        QTRY_VERIFY(f.btnZoomIn->underMouse());
        QVERIFY(leaftest::saveScreenshot(crop(&window, f.toolbarWidget), "toolbar-checked-hover.png"));
    }
};

QTEST_MAIN(TestMainWindowForm)
#include "tst_mainwindowform.moc"
