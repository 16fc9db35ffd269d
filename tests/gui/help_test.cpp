// Help: every page, dialog and window of the program has a topic of its own in the help
// file, which F1 opens from any of its controls (at a finer topic where a control has one);
// where no browser can be opened, the help opens in a window of the program instead.
#include "gui/dialogs/help_window.h"
#include "gui/shots/shots.h"
#include "gui/widgets/help_context.h"
#include "tests/gui/gui_fixture.h"

#include <QComboBox>
#include <QFile>
#include <QScrollBar>
#include <QSet>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>

using veltrop::gui::helpContextOf;
using veltrop::gui::HelpWindow;
using veltrop::gui::MainWindow;
using veltrop::gui::test::GuiFixture;

namespace {

// The help file's text, found where F1 opens it.
QString helpText(GuiFixture& fixture, MainWindow& window) {
    window.showHelp(0);
    QFile help(QUrl(QString::fromStdString(fixture.platform.openedUrls.back())).toLocalFile());
    if (!help.open(QIODevice::ReadOnly))
        qFatal("the help file cannot be read");
    return QString::fromUtf8(help.readAll());
}

bool hasTopic(const QString& help, int topic) {
    return help.contains(QStringLiteral("id=\"context-%1\"").arg(topic));
}

// The topic F1 opens on widget, as the browser was given it.
QString topicOfF1(GuiFixture& fixture, QWidget* widget) {
    QTest::keyClick(widget, Qt::Key_F1);
    return QUrl(QString::fromStdString(fixture.platform.openedUrls.back())).fragment();
}

// A control of window that has no finer topic than its window's, or nullptr.
QWidget* controlWithoutATopic(QWidget* window) {
    for (QWidget* w : window->findChildren<QWidget*>())
        if (w->focusPolicy() != Qt::NoFocus && helpContextOf(w) == helpContextOf(window))
            return w;
    return nullptr;
}

// Every control of window leads to a topic the help file has.
void checkEveryControlHasATopic(const QString& help, QWidget* window, const QString& name) {
    for (QWidget* w : window->findChildren<QWidget*>()) {
        const int topic = helpContextOf(w);
        QVERIFY2(topic != 0, qPrintable(name + "/" + w->objectName() + ": no help topic"));
        QVERIFY2(hasTopic(help, topic), qPrintable(QStringLiteral("%1/%2: the help has no topic %3")
                                                       .arg(name, w->objectName())
                                                       .arg(topic)));
    }
}

} // namespace

class HelpTest : public QObject {
    Q_OBJECT
private slots:
    void everyPageHasATopicOfItsOwn() {
        GuiFixture fixture;
        auto& window = fixture.openWindow();
        const QString help = helpText(fixture, window);
        QSet<int> topics;
        QTabWidget* pages = window.pageControl();
        for (int i = 0; i < pages->count(); ++i) {
            QWidget* page = pages->widget(i);
            const int topic = helpContextOf(page);
            QVERIFY2(topic != 0, qPrintable(page->objectName()));
            QVERIFY2(!topics.contains(topic), qPrintable(page->objectName() + ": topic shared"));
            topics.insert(topic);
            QVERIFY2(hasTopic(help, topic), qPrintable(page->objectName()));
            checkEveryControlHasATopic(help, page, page->objectName());

            window.switchTo(static_cast<veltrop::Page>(i));
            QWidget* control = controlWithoutATopic(page);
            QVERIFY2(control != nullptr, qPrintable(page->objectName()));
            QCOMPARE(topicOfF1(fixture, control), QStringLiteral("context-%1").arg(topic));
        }
    }

    // Every dialog and window the screenshot tool renders: the program's whole set.
    void everyWindowHasATopicOfItsOwn() {
        GuiFixture fixture;
        auto& window = fixture.openWindow();
        const QString help = helpText(fixture, window);
        veltrop::gui::ShotList shots;
        veltrop::gui::addSiteDataShots(shots);
        veltrop::gui::addEnginesShots(shots);
        veltrop::gui::addSubmitShots(shots);
        veltrop::gui::addPageBuilderShots(shots);
        veltrop::gui::addSearchShots(shots);
        veltrop::gui::addRankingShots(shots);
        veltrop::gui::addOptionsShots(shots);
        veltrop::gui::addWindowShots(shots);
        // The splash screen takes no keys: it is gone before the window can be used.
        const QSet<QString> withoutHelp{"window-splash"};
        int windows = 0;
        int windowsWithF1 = 0;
        for (const auto& shot : shots.shots()) {
            std::unique_ptr<QWidget> shown = shot.render(window);
            if (!shown || withoutHelp.contains(shot.name))
                continue;
            ++windows;
            const int topic = helpContextOf(shown.get());
            QVERIFY2(topic != 0, qPrintable(shot.name + ": no help topic"));
            QVERIFY2(hasTopic(help, topic), qPrintable(shot.name));
            checkEveryControlHasATopic(help, shown.get(), shot.name);
            if (QWidget* control = controlWithoutATopic(shown.get())) {
                shown->show();
                QCOMPARE(topicOfF1(fixture, control), QStringLiteral("context-%1").arg(topic));
                ++windowsWithF1;
            }
        }
        QVERIFY(windows >= 15);
        QVERIFY(windowsWithF1 >= 10);
    }

    void withoutABrowserTheHelpOpensInAWindow() {
        GuiFixture fixture;
        auto& window = fixture.openWindow();
        fixture.platform.openUrlSucceeds = false;
        window.switchTo(veltrop::Page::Ranking);
        QWidget* ranking = window.pageControl()->currentWidget();
        QTest::keyClick(controlWithoutATopic(ranking), Qt::Key_F1);

        QVERIFY(fixture.platform.messages.empty());
        auto* help = window.findChild<HelpWindow*>();
        QVERIFY(help != nullptr);
        QVERIFY(help->isVisible());
        const int rankingTopic = helpContextOf(ranking);
        QCOMPARE(help->browser()->source().fragment(),
                 QStringLiteral("context-%1").arg(rankingTopic));
        QVERIFY(help->browser()->toPlainText().contains("The Ranking page"));
        // The view is at the topic, well below the start of the help.
        QApplication::processEvents();
        QVERIFY(help->browser()->verticalScrollBar()->value() > 0);

        // The next F1 shows its topic in the same window.
        window.switchTo(veltrop::Page::Options);
        QTest::keyClick(fixture.find<QComboBox>("timeoutcb"), Qt::Key_F1);
        QCOMPARE(window.findChildren<HelpWindow*>().size(), qsizetype(1));
        QCOMPARE(help->browser()->source().fragment(), QString("context-7009"));
        QVERIFY(fixture.platform.messages.empty());
    }
};

QTEST_MAIN(HelpTest)
#include "help_test.moc"
