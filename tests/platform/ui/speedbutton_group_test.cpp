// Speed buttons: the radio group, the lone toggle and the push button, driven by real mouse clicks.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QLineEdit>
#include <QTest>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/controls_print.h"
#include "platform/ui/screen.h"
#include "platform/ui/speedbutton.h"

namespace {

using ui::TSpeedButton;

// Group 2 without AllowAllUp (a down at start), a lone toggle in group 3 and a push button; every handler
// logs its button's name and the Down it sees.
class SpeedButtons : public ::testing::Test {
  protected:
    void SetUp() override {
        log.clear();
        buttons.clear();
        window = std::make_unique<QWidget>();
        window->resize(400, 100);
        int left = 0;
        for (const char* name : {"a", "b", "c", "t", "p"}) {
            auto* b = new TSpeedButton(window.get());
            b->setGeometry(left, 0, 40, 40);
            left += 40;
            b->setCaption(QString::fromLatin1(name));
            b->setFlat(true);
            buttons[name] = b;
            b->OnClick = [this, b, name] { log.push_back(std::string(name) + (b->Down() ? "+" : "-")); };
        }
        for (const char* name : {"a", "b", "c"}) buttons[name]->setGroupIndex(2);
        buttons["t"]->setGroupIndex(3);
        buttons["t"]->setAllowAllUp(true);
        buttons["a"]->setDown(true);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void click(const std::string& name) { QTest::mouseClick(buttons.at(name), Qt::LeftButton); }

    std::string downSet() {
        std::string s;
        for (const char* name : {"a", "b", "c", "t", "p"})
            if (buttons[name]->Down()) s += name;
        return s;
    }

    std::unique_ptr<QWidget> window;
    std::map<std::string, TSpeedButton*> buttons;
    std::vector<std::string> log;
};

TEST_F(SpeedButtons, ClickSequencesGiveDownStatesAndHandlerCalls) {
    struct Case {
        std::vector<std::string> clicks;
        std::string down;
        std::vector<std::string> log;
    };
    const std::vector<Case> cases = {
        {{}, "a", {}},
        {{"b"}, "b", {"b+"}},
        // the button already down stays down and runs its handler again
        {{"a"}, "a", {"a+"}},
        {{"b", "b"}, "b", {"b+", "b+"}},
        {{"b", "c", "a"}, "a", {"b+", "c+", "a+"}},
        // the lone toggle flips and its handler reads the new state; the group is not touched
        {{"t"}, "at", {"t+"}},
        {{"t", "t"}, "a", {"t+", "t-"}},
        {{"t", "c"}, "ct", {"t+", "c+"}},
        // a push button never stays down
        {{"p", "p"}, "a", {"p-", "p-"}},
    };
    for (const Case& c : cases) {
        SetUp();
        std::string trace;
        for (const auto& n : c.clicks) {
            trace += n;
            click(n);
        }
        SCOPED_TRACE("clicks: " + trace);
        EXPECT_EQ(downSet(), c.down);
        EXPECT_EQ(log, c.log);
    }
}

TEST_F(SpeedButtons, HandlerSeesTheOtherMembersReleased) {
    bool aDownInHandler = true;
    buttons["b"]->OnClick = [&] { aDownInHandler = buttons["a"]->Down(); };
    click("b");
    EXPECT_FALSE(aDownInHandler);
}

TEST_F(SpeedButtons, SettingDownFromTheProgramRunsNoHandler) {
    buttons["c"]->setDown(true);
    EXPECT_EQ(downSet(), "c");
    // the down button of a group without AllowAllUp cannot be put up
    buttons["c"]->setDown(false);
    EXPECT_EQ(downSet(), "c");
    buttons["t"]->setDown(true);
    buttons["t"]->setDown(false);
    // a push button cannot be down
    buttons["p"]->setDown(true);
    EXPECT_EQ(downSet(), "c");
    EXPECT_TRUE(log.empty());
}

TEST_F(SpeedButtons, ClickRunsTheSameRulesAsTheMouse) {
    buttons["c"]->Click();
    buttons["c"]->Click();
    buttons["t"]->Click();
    EXPECT_EQ(downSet(), "ct");
    EXPECT_EQ(log, (std::vector<std::string>{"c+", "c+", "t+"}));
}

TEST_F(SpeedButtons, GroupsAreSeparatePerParent) {
    QWidget other(window.get());
    auto* x = new TSpeedButton(&other);
    x->setGroupIndex(2);
    x->setDown(true);
    EXPECT_EQ(downSet(), "a");
    click("b");
    EXPECT_TRUE(x->Down());
}

TEST_F(SpeedButtons, NeverTakeTheFocus) {
    auto* edit = new QLineEdit(window.get());
    edit->setGeometry(0, 50, 100, 20);
    edit->show();
    window->activateWindow();
    edit->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(edit->hasFocus());
    for (const char* name : {"b", "t", "p"}) {
        EXPECT_EQ(buttons[name]->focusPolicy(), Qt::NoFocus);
        click(name);
        EXPECT_TRUE(edit->hasFocus()) << name;
    }
}

TEST_F(SpeedButtons, ExceptionInHandlerIsReportedAndTheStateStays) {
    std::vector<std::string> messages;
    ui::Application::setErrorReporter(
        [&](const std::string&, const std::string& m) { messages.push_back(m); });
    buttons["b"]->OnClick = [] { throw std::runtime_error("Feil i knappen"); };
    click("b");
    ui::Application::setErrorReporter(nullptr);
    EXPECT_EQ(messages, std::vector<std::string>{"Feil i knappen"});
    EXPECT_EQ(downSet(), "b");
}

// Screen readers see the caption as the name and Down as the checked state.
TEST_F(SpeedButtons, DownIsTheAccessibleCheckedState) {
    click("b");
    buttons["b"]->setHint("Tipset");
    QAccessibleInterface* b = QAccessible::queryAccessibleInterface(buttons["b"]);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(buttons["a"]);
    QAccessibleInterface* p = QAccessible::queryAccessibleInterface(buttons["p"]);
    ASSERT_TRUE(a && b && p);
    EXPECT_EQ(b->text(QAccessible::Name), "b");
    EXPECT_EQ(b->text(QAccessible::Description), "Tipset");
    EXPECT_TRUE(b->state().checkable);
    EXPECT_TRUE(b->state().checked);
    EXPECT_FALSE(a->state().checked);
    EXPECT_FALSE(p->state().checkable);
    EXPECT_FALSE(b->state().focusable);
}

}  // namespace
