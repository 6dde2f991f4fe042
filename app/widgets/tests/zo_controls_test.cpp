// The Zo controls as painted offscreen: colours per state, the press and
// hover flags, the loading state, content layout, the spinner's geometry
// and the marks.
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "app/core/app_theme.h"
#include "app/widgets/app_style.h"
#include "app/core/design_spec.h"
#include "app/testing/wait.h"
#include "app/widgets/icons.h"
#include "app/widgets/zo_button.h"
#include "app/widgets/zo_icon_btn.h"
#include "app/widgets/zo_loading.h"
#include "app/widgets/zo_marks.h"
#include "app/widgets/zo_outline_button.h"

using namespace orbilune::app;
using namespace orbilune::app::widgets;

namespace {

// Sends the enter event straight to the widget, so the hover state does not depend on where the
// real mouse pointer is.
void hover(QWidget* w) {
  QEnterEvent enter(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), w->mapToGlobal(QPointF(5, 5)));
  QCoreApplication::sendEvent(w, &enter);
}

void unhover(QWidget* w) {
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(w, &leave);
}

// Asks for both an idle animation and a shown look equal to the target, so a colour or scale read
// afterwards is the end state and not a value midway.
bool settled(const ZoControl* c) {
  return testing::spinUntil([c] { return !c->animating() && c->shownLook() == c->targetLook(); },
                            std::chrono::seconds(2));
}

// Renders the widget afresh on each call. The pixel is looked up in image pixels while p is in
// widget coordinates, so the two agree at a device pixel ratio of 1. QColor(QRgb) drops alpha, so
// the result compares as opaque.
QColor at(QWidget* w, QPoint p) { return QColor(w->grab().toImage().pixel(p)); }

// The middle of a button with no content, or 4 px inside the left edge.
QPoint centre(QWidget* w) { return QPoint(w->width() / 2, w->height() / 2); }
QPoint nearLeft(QWidget* w) { return QPoint(4, w->height() / 2); }

// Tests alpha rather than an empty list: a shadow that has faded out may still be listed with
// alpha 0. An empty list passes too.
bool allTransparent(const core::BoxShadows& shadows) {
  for (const auto& s : shadows) {
    if (s.color.alpha() != 0) return false;
  }
  return true;
}

}  // namespace

class ZoControlsTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { widgets::applyTheme(core::AppTheme::dark()); }

  // Qt Test runs this before each test slot and cleanup() after it, so no control or hover state
  // carries over from one test to the next.
  void init() {
    page_ = std::make_unique<QWidget>();
    layout_ = new QVBoxLayout(page_.get());
    page_->resize(320, 240);
  }
  // The page owns the layout and the controls added to it, so this one reset frees them all and
  // tests delete nothing. layout_ must not be used again until init() sets it.
  void cleanup() { page_.reset(); }

  void primaryButtonColoursFollowPressAndEnabled() {
    int taps = 0;
    auto* button = add(new ZoButton(QString()));
    button->setOnPressed([&] { ++taps; });
    // No handler is set on this one, and that alone gives it the disabled colour checked below.
    auto* disabled = add(new ZoButton(QString()));
    show();
    // With an empty label only the side padding is left, 2 * 16 = 32, at the default height of 40.
    QCOMPARE(button->size(), QSize(32, 40));

    QCOMPARE(at(button, centre(button)), QColor("#3B82F6"));
    QCOMPARE(at(disabled, centre(disabled)), QColor("#3F3F46"));

    QTest::mousePress(button, Qt::LeftButton, {}, centre(button));
    QVERIFY(button->pressed());
    QVERIFY(settled(button));
    QCOMPARE(at(button, centre(button)), QColor("#1D4ED8"));
    QCOMPARE(button->shownLook().scale, 0.96);
    QTest::mouseRelease(button, Qt::LeftButton, {}, centre(button));
    QCOMPARE(taps, 1);
    QVERIFY(settled(button));
    QCOMPARE(button->shownLook().scale, 1.0);

    // A press let go outside is cancelled: no tap.
    QTest::mousePress(button, Qt::LeftButton, {}, centre(button));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(-20, -20));
    QCOMPARE(taps, 1);
    QVERIFY(!button->pressed());

    // A disabled button takes no tap and does not shrink.
    QTest::mouseClick(disabled, Qt::LeftButton, {}, centre(disabled));
    QVERIFY(settled(disabled));
    QCOMPARE(disabled->shownLook().scale, 1.0);
  }

  void primaryGlowsOnlyWhileHoveredAndNotPressed() {
    auto* button = add(new ZoButton(QStringLiteral("发布")));
    button->setOnPressed([] {});
    show();
    QVERIFY(allTransparent(button->shownLook().shadows));
    hover(button);
    QVERIFY(button->hovered());
    // Has to be read straight after the hover: once settled() has run, the transition is over.
    QVERIFY(button->animating());
    QVERIFY(settled(button));
    QCOMPARE(button->shownLook().shadows, core::DesignSpec::glowPrimary(0.4));

    QTest::mousePress(button, Qt::LeftButton, {}, centre(button));
    QVERIFY(settled(button));
    QVERIFY(allTransparent(button->shownLook().shadows));
    // Sampled near the left edge because the label covers the middle and a glyph could lie under
    // the centre pixel.
    QCOMPARE(at(button, nearLeft(button)), QColor("#1D4ED8"));
    QTest::mouseRelease(button, Qt::LeftButton, {}, centre(button));
    // The release leaves the pointer over the button, where the glow belongs, so the leave event
    // is what makes the last check hold.
    unhover(button);
    QVERIFY(settled(button));
    QVERIFY(allTransparent(button->shownLook().shadows));
  }

  void loadingShowsASpinnerAndIgnoresTaps() {
    int taps = 0;
    auto* button = add(new ZoButton(QStringLiteral("保存")));
    button->setIcon(QStringLiteral("check"));
    button->setOnPressed([&] { ++taps; });
    button->setLoading(true);
    // Has neither icon nor handler, so the loop below shows that loading looks the same whatever
    // the button was given before.
    auto* bare = add(new ZoButton(QStringLiteral("保存")));
    bare->setLoading(true);
    show();

    for (ZoButton* b : {button, bare}) {
      const ZoButton::Content c = b->content();
      QCOMPARE(c.spinner.size(), QSizeF(16, 16));
      QVERIFY(c.icon.isEmpty());
      QVERIFY(!b->isActive());
      QCOMPARE(at(b, nearLeft(b)), QColor("#3F3F46"));
      QTest::mousePress(b, Qt::LeftButton, {}, centre(b));
      // Settles while the button is still held down: a shrink on press would show here, and after
      // the release it could no longer be seen.
      QVERIFY(settled(b));
      QCOMPARE(b->shownLook().scale, 1.0);
      QTest::mouseRelease(b, Qt::LeftButton, {}, centre(b));
    }
    QCOMPARE(taps, 0);

    // Loading only covers the icon: it comes back without a second setIcon().
    button->setLoading(false);
    QVERIFY(button->content().spinner.isEmpty());
    QCOMPARE(button->content().icon.size(), QSizeF(16, 16));
  }

  void contentRowHasAGapOnlyBetweenTwoParts() {
    auto* iconOnly = add(new ZoButton(QString()));
    iconOnly->setIcon(QStringLiteral("add"));
    auto* both = add(new ZoButton(QStringLiteral("新建"), ZoButtonVariant::primary, ZoButtonSize::large));
    both->setIcon(QStringLiteral("add"));
    auto* labelOnly = add(new ZoButton(QStringLiteral("新建"), ZoButtonVariant::primary, ZoButtonSize::small));
    show();

    // Icon alone: the box is the icon and the padding, nothing more.
    QCOMPARE(iconOnly->sizeHint(), QSize(16 + 2 * 16, 40));
    QVERIFY(iconOnly->content().label.isEmpty());
    // Compared with a QRectF centre because QRect::center() works in whole pixels and would be off
    // by half a pixel on an even size.
    QCOMPARE(iconOnly->content().icon.center(), QRectF(iconOnly->rect()).center());

    const ZoButton::Content c = both->content();
    QCOMPARE(c.icon.size(), QSizeF(20, 20));
    // The gap is measured between the two boxes. The icon-only and label-only buttons prove by
    // their width hints that it is not reserved when one part is absent.
    QCOMPARE(c.label.left() - c.icon.right(), 8.0);
    QCOMPARE(both->height(), 48);

    const ZoButton::Content l = labelOnly->content();
    QVERIFY(l.icon.isEmpty() && l.spinner.isEmpty());
    // The text width is fractional and a widget's is whole, so it is rounded up; 12 is the small
    // button's padding on each side.
    QCOMPARE(labelOnly->sizeHint().width(), qCeil(l.label.width()) + 2 * 12);
    QCOMPARE(labelOnly->height(), 32);
  }

  void iconButtonHoverPressAndColour() {
    auto* btn = add(new ZoIconBtn(QStringLiteral("settings"), QStringLiteral("设置")));
    auto* coloured = add(new ZoIconBtn(QStringLiteral("close"), QStringLiteral("关闭")));
    coloured->setColor(QColor("#EF4444"));
    show();
    QCOMPARE(btn->size(), QSize(40, 40));
    QCOMPARE(btn->toolTip(), QString("设置"));
    QCOMPARE(btn->iconColor(), QColor("#A1A1AA"));
    // A point near the corner shows the plain background, clear of the glyph in the middle.
    QCOMPARE(at(btn, QPoint(3, 3)), QColor("#1D1D23"));

    // No action: it still moves like an active one, a tap does nothing.
    hover(btn);
    QVERIFY(settled(btn));
    QCOMPARE(btn->shownLook().scale, 1.05);
    QCOMPARE(btn->iconColor(), QColor("#3B82F6"));
    QCOMPARE(btn->shownLook().shadows, core::DesignSpec::glowPrimary(0.2));
    QTest::mousePress(btn, Qt::LeftButton, {}, centre(btn));
    QVERIFY(settled(btn));
    // The button is still hovered here, so this also shows that the pressed scale wins over the
    // hover scale of 1.05.
    QCOMPARE(btn->shownLook().scale, 0.9);
    // Created after the press, so it counts only what the release emits.
    QSignalSpy taps(btn, &ZoControl::tapped);
    QTest::mouseRelease(btn, Qt::LeftButton, {}, centre(btn));
    QCOMPARE(taps.count(), 0);

    hover(coloured);
    QVERIFY(settled(coloured));
    // A colour set by the caller survives hovering, unlike the default grey, which turned blue
    // above.
    QCOMPARE(coloured->iconColor(), QColor("#EF4444"));
  }

  void outlineHighlightIsGoneAfterAClick() {
    int taps = 0;
    auto* btn = add(new ZoOutlineButton(QStringLiteral("导入"), QStringLiteral("download")));
    btn->setOnPressed([&] { ++taps; });
    auto* off = add(new ZoOutlineButton(QStringLiteral("导入")));
    show();
    QCOMPARE(btn->height(), 40);
    QCOMPARE(off->sizeHint().width(), btn->sizeHint().width());  // the empty 18 px stands in
    // The button is 40 high, so 16 above the centre is y = 4: inside the border and above the
    // text.
    QCOMPARE(at(btn, centre(btn) + QPoint(0, -16)), QColor("#18181B"));

    hover(btn);
    QVERIFY(btn->highlighted());
    QVERIFY(settled(btn));
    QCOMPARE(btn->shownLook().scale, 0.98);
    QCOMPARE(btn->shownLook().background, QColor("#27272A"));
    QTest::mousePress(btn, Qt::LeftButton, {}, centre(btn));
    QVERIFY(btn->highlighted());
    QTest::mouseRelease(btn, Qt::LeftButton, {}, centre(btn));
    QCOMPARE(taps, 1);
    // No leave event has been sent, so it is the click itself that clears the highlight while the
    // pointer is still over the button.
    QVERIFY(!btn->highlighted());
    QVERIFY(settled(btn));
    QCOMPARE(btn->shownLook().scale, 1.0);

    // Disabled: muted, border-coloured outline, never highlighted-looking.
    hover(off);
    QVERIFY(settled(off));
    QCOMPARE(off->shownLook().scale, 1.0);
    QCOMPARE(off->shownLook().foreground, QColor("#52525B"));
    QCOMPARE(off->shownLook().border, QColor("#27272A"));
  }

  void loadingSpinnerGeometryAndTurn() {
    auto* spinner = add(new ZoLoading(40));
    QCOMPARE(spinner->trackRadius(), 17.0);
    QCOMPARE(spinner->size(), QSize(40, 40));
    QCOMPARE(spinner->animation().duration(), 1200);
    // In Qt a loop count of -1 means the animation repeats until it is stopped.
    QCOMPARE(spinner->animation().loopCount(), -1);
    // 1.5 rad clockwise is a negative span of 85.94 degrees.
    QCOMPARE(ZoLoading::arcFor(0).start, 0);
    // Qt's arc calls count in sixteenths of a degree, with clockwise negative: 85.94 * 16 is about
    // 1375.
    QCOMPARE(ZoLoading::arcFor(0).span, -1375);
    QCOMPARE(ZoLoading::arcFor(0.25).start, -1439);
    QCOMPARE(ZoLoading::arcFor(0.5).span, -1375);

    show();
    QCOMPARE(spinner->animation().state(), QAbstractAnimation::Running);
    // Paused first, or the next animation tick would overwrite the progress set here before the
    // grab.
    spinner->animation().pause();
    spinner->setProgress(0);
    const QImage img = spinner->grab().toImage();
    // Offset on each axis of the point at 45 degrees on the track: 17 / 1.414 is about 12.02.
    // Around the centre (20, 20) that gives the pixels (32, 32) below and (32, 8) above, the first
    // near the middle of the 86 degree arc.
    const qreal d = 17 / std::sqrt(2.0);
    // At progress 0 the arc runs from 3 o'clock down towards 6: solid below
    // right, only the faint track above right.
    const QColor below(img.pixel(qRound(20 + d), qRound(20 + d)));
    const QColor above(img.pixel(qRound(20 + d), qRound(20 - d)));
    QCOMPARE(below, QColor("#3B82F6"));
    // A range, because the faint track blends with what is behind it; the solid arc would have a
    // blue of 0xF6 = 246.
    QVERIFY(above.blue() < 120 && above.blue() > 30);

    spinner->hide();
    QCOMPARE(spinner->animation().state(), QAbstractAnimation::Stopped);

    // Running, the arc's start goes round once per 1200 ms of real time.
    auto* running = add(new ZoLoading(48));
    QElapsedTimer clock;
    running->show();
    clock.start();
    // After 700 ms the expected progress is about 700 / 1200 = 0.58, well away from the wrap at 1,
    // where a plain difference could read as nearly a whole turn. The tolerance of 0.15 allows 180
    // ms of timer delay.
    QTest::qWait(700);
    const qreal expected = (clock.elapsed() % 1200) / 1200.0;
    QVERIFY2(qAbs(running->progress() - expected) < 0.15,
             qPrintable(QString("%1 vs %2").arg(running->progress()).arg(expected)));
  }

  void marks() {
    auto* logo = add(new ZoLogo(40));
    auto* empty = add(makeEmptyChatState());
    auto* tag = add(new ZoStatusTag(QStringLiteral("已发布"), QColor("#22C55E")));
    show();
    QCOMPARE(empty->title(), QString("暂无消息，开始对话吧"));
    QCOMPARE(logo->size(), QSize(40, 40));
    const QImage img = logo->grab().toImage();
    // The gradient runs from primary blue at the top left to deep blue.
    const QColor topLeft(img.pixel(6, 6));
    const QColor bottomRight(img.pixel(33, 33));
    // Tolerances are needed because the samples lie a little way along the gradient. They cannot
    // sit at its ends: with a corner radius of 10 the outermost pixels are cut off, while (6, 6)
    // is about 5.7 from the corner's centre and so inside.
    QVERIFY(qAbs(topLeft.red() - 0x3B) <= 6 && qAbs(topLeft.green() - 0x82) <= 10);
    QVERIFY(qAbs(bottomRight.red() - 0x25) <= 6 && qAbs(bottomRight.green() - 0x63) <= 10);
    // Rounded by a quarter of the side: the very corner is not filled.
    QVERIFY(QColor(img.pixel(0, 0)).blue() < 0xB0);
    QVERIFY(tag->sizeHint().height() >= 4 * 2 + 11);
  }

  void iconSourceNamesGlyphs() {
    // Checked first, so a missing font is reported as such and not as a wrong glyph further down.
    QVERIFY2(iconFontAvailable(), "the icon font package is missing");
    QCOMPARE(iconGlyph(QStringLiteral("psychology")), QChar(0xea4a));
    QCOMPARE(iconGlyph(QStringLiteral("chat_bubble_outline")), QChar(0xe0cb));
    // An unknown name gives a null character, which callers can test for.
    QVERIFY(iconGlyph(QStringLiteral("no_such_icon")).isNull());
    QVERIFY(iconNames().contains(QStringLiteral("settings")));
    QVERIFY(!makeIcon(QStringLiteral("add"), Qt::white).isNull());
  }

 private:
  template <class W>
  W* add(W* w) {
    // Adding to the layout also makes the page the control's parent, which is what cleanup()
    // relies on.
    layout_->addWidget(w);
    return w;
  }
  // Called after the controls are added: showing the page activates the layout, which gives them
  // the sizes and positions that the pixel checks use.
  void show() {
    page_->show();
    QVERIFY(QTest::qWaitForWindowExposed(page_.get()));
  }

  std::unique_ptr<QWidget> page_;
  QVBoxLayout* layout_ = nullptr;
};

// Supplies main(). The .moc include after it is needed because the Q_OBJECT class is declared in a
// .cpp.
QTEST_MAIN(ZoControlsTest)
#include "zo_controls_test.moc"
