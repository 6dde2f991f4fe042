// The soul market and the account trusteeship page in the signed-in window
// against the real server: both are reached through the app (the 托管 tab,
// the soul market's route), are titled by the top bar, show their fixed
// content and make no request, whatever is pressed on them.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "app/screens/account_trusteeship_screen.h"
#include "app/screens/market_screen.h"
#include "app/screens/orbilune_shell.h"
#include "app/screens/shell_status_controller.h"
#include "app/screens/soul_market_screen.h"
#include "app/tests/live_window_test.h"

namespace orbilune::app {
namespace {

using namespace std::chrono_literals;

class LiveShowcasePages : public LiveWindowTest {
 protected:
  LiveShowcasePages() : LiveWindowTest(QStringLiteral("ann"), {1440, 900}) {}

  void SetUp() override {
    LiveWindowTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so without this check
    // the steps below would run on a half-built fixture.
    if (HasFatalFailure()) return;
    // What the shell reads at start-up has come back before counting.
    ASSERT_TRUE(testing::spinUntil(
        [&] { return !providers_.read(screens::shellWorkspaceStatusProvider).state().isLoading(); }, 20s))
        << "the shell's workspace status never loaded";
    // Settling before the recorder goes in lets late start-up traffic pass uncounted. The tests
    // compare requests_ with an empty list, so a single straggler would fail them.
    testing::settle();
    providers_.read(providers::apiServiceProvider).addInterceptor(std::make_unique<PathRecorder>(&requests_));
  }

  // Gives null when the current shell is of another type.
  screens::OrbiluneShell* shell() { return qobject_cast<screens::OrbiluneShell*>(window_->router().currentShell()); }
  // Every request made once the window is up.
  QStringList requests_;
};

// Reads the cards the page holds at the moment of the call, in page order, so after a chip press
// it gives the filtered list.
QStringList shownNames(const screens::SoulMarketScreen& page) {
  QStringList out;
  for (auto* card : page.cards()) out << card->name();
  return out;
}

TEST_F(LiveShowcasePages, SoulMarketBrowsesByCategoryAndSaysWhichSoulWasChosen) {
  auto* page = open<screens::SoulMarketScreen>("/soul-market");
  ASSERT_TRUE(page);
  ASSERT_TRUE(shell());
  EXPECT_EQ(shell()->title(), QString("灵魂市场"));
  // Looks the chip up by its exact label on each call, so no chip pointer is kept across a filter
  // change. An unknown label is reported by name and gives null.
  auto chip = [&](const QString& label) -> screens::MarketChip* {
    for (auto* c : page->chips()) {
      if (c->label() == label) return c;
    }
    ADD_FAILURE() << "no chip " << label.toStdString();
    return nullptr;
  };

  EXPECT_EQ(page->cards().size(), 8u);
  QStringList avatars;
  for (auto* card : page->cards()) avatars << card->avatarLetter();
  EXPECT_EQ(avatars.mid(0, 3), (QStringList{"技", "产", "U"}));
  EXPECT_EQ(avatars.at(6), "D");

  // The chips are pressed one after another with no reset between them: 3 cards, then 2, then all
  // 8 again.
  QTest::mouseClick(chip("开发者"), Qt::LeftButton);
  EXPECT_EQ(shownNames(*page), (QStringList{"技术大牛", "架构师", "DevOps 工程师"}));
  QTest::mouseClick(chip("分析师"), Qt::LeftButton);
  EXPECT_EQ(page->cards().size(), 2u);
  QTest::mouseClick(chip("全部"), Qt::LeftButton);
  testing::settle();
  // Fatal, because at(1) below relies on the full list being back.
  ASSERT_EQ(page->cards().size(), 8u);

  screens::SoulCard* product = page->cards().at(1);
  ASSERT_EQ(product->name(), "产品狂人");
  // Two presses on the same card must give two equal messages, so a repeat is neither merged nor
  // dropped.
  QTest::mouseClick(product, Qt::LeftButton);
  QTest::mouseClick(product, Qt::LeftButton);
  EXPECT_EQ(bars_, (QStringList{"使用灵魂: 产品狂人", "使用灵魂: 产品狂人"}));
  testing::settle();
  EXPECT_EQ(requests_, QStringList{});
}

TEST_F(LiveShowcasePages, TheTrusteeshipTabShowsThreeColumnsWithFixedSwitches) {
  tapShellTab(window_.get(), "托管");
  ASSERT_TRUE(testing::spinUntil(
      [&] { return qobject_cast<screens::AccountTrusteeshipScreen*>(window_->router().currentPage()) != nullptr; }, 10s))
      << "托管 did not open the trusteeship page";
  EXPECT_EQ(window_->router().location(), "/account-trusteeship");
  EXPECT_EQ(shell()->title(), QString("账号托管配置"));
  QWidget* page = window_->router().currentPage();
  testing::settle();

  using Page = screens::AccountTrusteeshipScreen;
  // The outer columns must match their constants exactly, while the middle one is held to a
  // minimum.
  EXPECT_EQ(page->findChild<QWidget*>("trustLeftColumn")->width(), Page::kLeftWidth);
  EXPECT_EQ(page->findChild<QWidget*>("trustPolicyColumn")->width(), Page::kRightWidth);
  EXPECT_GE(page->findChild<QWidget*>("trustAccountMain")->width(), Page::kMinMiddleWidth);

  // Each switch is pressed once before any state is read. A switch that reacted would show the
  // opposite of its fixed value, so the first would read false.
  for (auto* s : page->findChildren<screens::FixedSwitch*>()) QTest::mouseClick(s, Qt::LeftButton);
  QList<bool> states;
  for (auto* s : page->findChildren<screens::FixedSwitch*>()) states << s->isOn();
  EXPECT_EQ(states, (QList<bool>{true, true, true, false}));

  QLabel* twelve = nullptr;
  QLabel* manual = nullptr;
  // The value labels share one object name, so they are told apart by their text.
  for (QLabel* l : page->findChildren<QLabel*>("trustSummaryValue")) {
    if (l->text() == "12") twelve = l;
    if (l->text() == "人工确认") manual = l;
  }
  ASSERT_TRUE(twelve && manual);
  EXPECT_LT(manual->font().pixelSize(), twelve->font().pixelSize());
  EXPECT_EQ(requests_, QStringList{});
}

}  // namespace
}  // namespace orbilune::app
