// The dark theme as the application gets it, and the shadows of the design
// system: values, the blur conversion and how they paint.
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QCheckBox>
#include <QStyle>
#include <QStyleOption>
#include <QTest>
#include <QVBoxLayout>

#include "app/core/app_theme.h"
#include "app/widgets/app_style.h"
#include "app/widgets/shadow_painter.h"
#include "app/core/design_spec.h"

using namespace orbilune::app::core;

namespace {

// Building a QColor from a QRgb drops the alpha, so this fits opaque grabs of widgets. The shadow
// tests read qAlpha() instead.
QColor pixel(const QImage& img, int x, int y) { return QColor(img.pixel(x, y)); }

}  // namespace

// The pixel tests read what the applied theme paints, so they rely on initTestCase() and on the
// first test putting back the style sheet it takes off.
class ThemeTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { orbilune::app::widgets::applyTheme(AppTheme::dark()); }

  void darkIsEqualOnTwoReadsAndApplied() {
    QVERIFY(AppTheme::dark() == AppTheme::dark());
    // Under the style sheet the application's style is a wrapper; without
    // it the base shows.
    qApp->setStyleSheet(QString());
    auto* style = qobject_cast<QProxyStyle*>(QApplication::style());
    QVERIFY(style);
    QCOMPARE(style->baseStyle()->name().toLower(), QString("fusion"));
    // Puts the style sheet back after the look at the bare style; the checks of boxes and fields
    // further down paint with it.
    orbilune::app::widgets::applyTheme(AppTheme::dark());
    QCOMPARE(qApp->styleSheet(), AppTheme::dark().styleSheet);
    QCOMPARE(QApplication::palette().color(QPalette::Window), QColor("#09090B"));
  }

  // Besides the active colours, two rows guard other groups: disabled text turns to the
  // placeholder's grey, and the window colour stays the same when the window is inactive.
  void paletteRoles_data() {
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("role");
    QTest::addColumn<QColor>("colour");
    // The enums go in as int because the columns are declared as int: QTest wants the streamed
    // type to match the column's, and the test casts them back.
    auto row = [](const char* name, QPalette::ColorGroup g, QPalette::ColorRole r, const char* hex) {
      QTest::newRow(name) << int(g) << int(r) << QColor(hex);
    };
    row("Window", QPalette::Active, QPalette::Window, "#09090B");
    row("Base", QPalette::Active, QPalette::Base, "#18181B");
    row("AlternateBase", QPalette::Active, QPalette::AlternateBase, "#1D1D23");
    row("ToolTipBase", QPalette::Active, QPalette::ToolTipBase, "#1D1D23");
    row("Text", QPalette::Active, QPalette::Text, "#FAFAFA");
    row("WindowText", QPalette::Active, QPalette::WindowText, "#FAFAFA");
    row("PlaceholderText", QPalette::Active, QPalette::PlaceholderText, "#52525B");
    row("Highlight", QPalette::Active, QPalette::Highlight, "#3B82F6");
    row("HighlightedText", QPalette::Active, QPalette::HighlightedText, "#FFFFFF");
    row("disabled Text", QPalette::Disabled, QPalette::Text, "#52525B");
    row("inactive Window", QPalette::Inactive, QPalette::Window, "#09090B");
  }
  void paletteRoles() {
    QFETCH(int, group);
    QFETCH(int, role);
    QFETCH(QColor, colour);
    const QPalette p = AppTheme::dark().palette;
    QCOMPARE(p.color(QPalette::ColorGroup(group), QPalette::ColorRole(role)), colour);
  }

  void textStyles_data() {
    QTest::addColumn<QFont>("font");
    QTest::addColumn<int>("px");
    QTest::addColumn<int>("weight");
    // The values are written 0.0 rather than 0, since an int streamed into a qreal column would
    // not match its type.
    QTest::addColumn<qreal>("spacing");
    const TextStyles t = AppTheme::dark().text;
    QTest::newRow("displayLarge") << t.displayLarge << 32 << 700 << -0.5;
    QTest::newRow("displayMedium") << t.displayMedium << 28 << 700 << -0.5;
    QTest::newRow("displaySmall") << t.displaySmall << 24 << 700 << -0.25;
    QTest::newRow("headlineLarge") << t.headlineLarge << 22 << 600 << 0.0;
    QTest::newRow("headlineMedium") << t.headlineMedium << 20 << 600 << 0.0;
    QTest::newRow("headlineSmall") << t.headlineSmall << 18 << 600 << 0.0;
    QTest::newRow("titleLarge") << t.titleLarge << 16 << 600 << 0.0;
    QTest::newRow("titleMedium") << t.titleMedium << 14 << 500 << 0.0;
    QTest::newRow("titleSmall") << t.titleSmall << 12 << 500 << 0.0;
    QTest::newRow("bodyLarge") << t.bodyLarge << 16 << 400 << 0.0;
    QTest::newRow("bodyMedium") << t.bodyMedium << 14 << 400 << 0.0;
    QTest::newRow("bodySmall") << t.bodySmall << 12 << 400 << 0.0;
    QTest::newRow("labelLarge") << t.labelLarge << 14 << 500 << 0.0;
    QTest::newRow("labelMedium") << t.labelMedium << 12 << 400 << 0.0;
    QTest::newRow("labelSmall") << t.labelSmall << 10 << 400 << 0.0;
    QTest::newRow("appBarTitle") << AppTheme::dark().appBarTitle << 18 << 600 << 0.0;
    QTest::newRow("toolTip") << AppTheme::dark().toolTip << 12 << 400 << 0.0;
  }
  void textStyles() {
    QFETCH(QFont, font);
    QFETCH(int, px);
    QFETCH(int, weight);
    QFETCH(qreal, spacing);
    // pixelSize() is -1 for a font set in points, so this checks the unit along with the number.
    QCOMPARE(font.pixelSize(), px);
    QCOMPARE(int(font.weight()), weight);
    QCOMPARE(font.letterSpacing(), spacing);
    // A font with no spacing set reports the percentage type, Qt's default, so the type is checked
    // only where there is a spacing. Read as a percentage, -0.5 would mean something quite
    // different from half a pixel.
    if (spacing != 0) QCOMPARE(font.letterSpacingType(), QFont::AbsoluteSpacing);
  }

  // Compares the design system's shadows as plain numbers, without painting. Colour and opacity
  // are checked apart because rgb() leaves the alpha out.
  void shadowValues() {
    // Zero intensity still gives two shadows, both fully transparent, not an empty list, so the
    // size of the list does not tell whether anything will show.
    const BoxShadows zero = DesignSpec::glowPrimary(0);
    QCOMPARE(zero.size(), 2);
    for (const BoxShadow& s : zero) {
      QCOMPARE(s.color.alpha(), 0);
      QCOMPARE(s.blurRadius, 0.0);
      QCOMPARE(s.spreadRadius, 0.0);
      QCOMPARE(s.offset, QPointF(0, 0));
    }

    const BoxShadows card = DesignSpec::cardShadow();
    QCOMPARE(card.size(), 1);
    QCOMPARE(card[0].color.rgb(), QColor("#2D2D35").rgb());
    // The tolerance covers rounding to eight bits: 0.15 * 255 is 38.25, and 38 / 255 is 0.149.
    QVERIFY(qAbs(card[0].color.alphaF() - 0.15) < 0.005);
    QCOMPARE(card[0].offset, QPointF(0, 4));
    QCOMPARE(card[0].blurRadius, 8.0);
    QCOMPARE(card[0].spreadRadius, 0.0);

    // The second shadow of the pair is the softer one: blur and spread are double those of the
    // first, 8 to 16 and 0.5 to 1, and its opacity is half, 0.2 to 0.1.
    const BoxShadows glow = DesignSpec::glowAccent(0.5);
    QCOMPARE(glow[0].color.rgb(), QColor("#8B5CF6").rgb());
    QVERIFY(qAbs(glow[0].color.alphaF() - 0.2) < 0.005);
    QCOMPARE(glow[0].blurRadius, 8.0);
    QCOMPARE(glow[0].spreadRadius, 0.5);
    QVERIFY(qAbs(glow[1].color.alphaF() - 0.1) < 0.005);
    QCOMPARE(glow[1].blurRadius, 16.0);
    QCOMPARE(glow[1].spreadRadius, 1.0);

    const BoxShadows error = DesignSpec::glowError();
    QCOMPARE(error.size(), 1);
    QCOMPARE(error[0].color.rgb(), QColor("#EF4444").rgb());
    // QCOMPARE allows doubles a small relative error, so a product that is not exactly 4.8 in
    // binary still passes.
    QCOMPARE(error[0].blurRadius, 4.8);
    QCOMPARE(error[0].spreadRadius, 0.4);

    // The toolkit's blur radius r is a Gaussian of sigma 0.57735 r + 0.5.
    QVERIFY(qAbs(card[0].sigma() - 5.1188) < 1e-3);
    // A default shadow is the exception: the formula gives at least 0.5 for a radius of zero or
    // more, yet its sigma must be 0.
    QCOMPARE(BoxShadow{}.sigma(), 0.0);
  }

  void shadowsPaintOutsideTheBoxWithTheirOffset() {
    QImage img(100, 100, QImage::Format_ARGB32_Premultiplied);
    // On a transparent image the alpha of a pixel is the strength of the shadow there, with
    // nothing else mixed in.
    img.fill(Qt::transparent);
    {
      // The block ends the painter before the pixels are read; an image should not be used while a
      // painter is still active on it.
      QPainter p(&img);
      orbilune::app::widgets::paintShadows(p, QRectF(30, 30, 40, 40), 16, DesignSpec::glowPrimary(0));
    }
    // Zero intensity paints nothing.
    QCOMPARE(img.pixel(50, 50), qRgba(0, 0, 0, 0));
    {
      QPainter p(&img);
      orbilune::app::widgets::paintShadows(p, QRectF(30, 30, 40, 40), 16, DesignSpec::cardShadow());
    }
    // Offset 4 down: more shadow 6 px below the box than 6 px above it,
    // and the blur fades with distance.
    const int below = qAlpha(img.pixel(50, 76));
    // The box covers rows 30 to 70 and its shadow, moved down by 4, rows 34 to 74. Row 76 is thus
    // 2 px past the shadow's edge and row 24 is 10 px past it, though both are 6 px from the box.
    const int above = qAlpha(img.pixel(50, 24));
    QVERIFY2(below > above, qPrintable(QString("%1 vs %2").arg(below).arg(above)));
    // Row 72 is below the box but still within the moved shadow, so it must be stronger than row
    // 76 outside it.
    QVERIFY(qAlpha(img.pixel(50, 72)) > below);
    // Row 99 is 25 px past the shadow's edge, almost five sigmas, where nothing may be left.
    QCOMPARE(qAlpha(img.pixel(50, 99)), 0);
    // Fully inside the box the shadow has its own opacity.
    QVERIFY(qAbs(qAlpha(img.pixel(50, 50)) - 38) <= 2);

    // Several shadows: the second one reaches further than the first alone.
    img.fill(Qt::transparent);
    {
      QPainter p(&img);
      // A smaller box in the middle leaves 40 px of room on each side for the wide glow to fade
      // out within the image.
      orbilune::app::widgets::paintShadows(p, QRectF(40, 40, 20, 20), 8, DesignSpec::glowPrimary(1));
    }
    // Row 12 lies 28 px above the box and row 0 lies 40 px above it, so the glow has to end
    // somewhere between them.
    QVERIFY(qAlpha(img.pixel(50, 12)) > 0);
    QCOMPARE(qAlpha(img.pixel(50, 0)), 0);
  }

  // renders() counts the blurs actually made. The position of the box must not matter for reuse,
  // while its size and the shadow list must. The corner radius is 16 throughout, so this test does
  // not tell what a change of radius does.
  void shadowCacheBlursOncePerSizeAndList() {
    using orbilune::app::widgets::ShadowCache;
    ShadowCache cache;
    struct Paint {
      QRectF box;
      BoxShadows shadows;
      int renders;  // after this paint
    };
    // The counts run on through one cache, so the order of the rows matters. A repeat or a move
    // adds nothing, a new size makes it 2, a new list makes it 3, and a list with nothing visible
    // leaves it at 3.
    const Paint paints[] = {
        {QRectF(30, 30, 40, 40), DesignSpec::cardShadow(), 1},
        {QRectF(30, 30, 40, 40), DesignSpec::cardShadow(), 1},  // again: from the cache
        {QRectF(5, 12, 40, 40), DesignSpec::cardShadow(), 1},   // moved only
        {QRectF(30, 30, 44, 40), DesignSpec::cardShadow(), 2},  // another size
        {QRectF(30, 30, 40, 40), DesignSpec::glowPrimary(0.4), 3},
        {QRectF(10, 10, 40, 40), DesignSpec::glowPrimary(0.4), 3},
        {QRectF(30, 30, 40, 40), DesignSpec::glowPrimary(0), 3},  // nothing shows: nothing rendered
    };
    QImage first, moved;
    for (const Paint& step : paints) {
      // A new image for each paint, so no shadow is laid over an earlier one.
      QImage img(120, 120, QImage::Format_ARGB32_Premultiplied);
      img.fill(Qt::transparent);
      {
        QPainter p(&img);
        cache.paint(p, step.box, 16, step.shadows);
      }
      QCOMPARE(cache.renders(), step.renders);
      // The loop variable is a reference into the array, so its address tells which step is
      // running; a copy would never match.
      if (&step == &paints[0]) first = img;
      // Compared with the first after the loop, each cropped so that the box lands at (5, 5): (30,
      // 30) minus (25, 25) and (5, 12) minus (0, 7).
      if (&step == &paints[2]) moved = img;
    }
    // The cached image drawn elsewhere is the same shadow, moved.
    QCOMPARE(moved.copy(0, 7, 90, 90), first.copy(25, 25, 90, 90));

    // A cached paint matches one made afresh.
    QImage fresh(120, 120, QImage::Format_ARGB32_Premultiplied);
    fresh.fill(Qt::transparent);
    {
      QPainter p(&fresh);
      // The temporary cache starts empty, so this paint has to do its own blur.
      ShadowCache().paint(p, QRectF(30, 30, 40, 40), 16, DesignSpec::cardShadow());
    }
    // Exact equality with no tolerance: drawing from the cache must not resample or round
    // differently from a first paint.
    QCOMPARE(fresh, first);

    // A budget too small for any image keeps none and still paints.
    ShadowCache tiny(16);
    QImage small(120, 120, QImage::Format_ARGB32_Premultiplied);
    small.fill(Qt::transparent);
    {
      QPainter p(&small);
      tiny.paint(p, QRectF(30, 30, 40, 40), 16, DesignSpec::cardShadow());
    }
    // Nothing was kept, and yet the picture below is the same. The budget may cost time, never
    // change the result.
    QCOMPARE(tiny.entries(), 0);
    QCOMPARE(small, first);
  }

  void checkBoxes() {
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    auto* on = new QCheckBox(QStringLiteral("记住我"));
    on->setChecked(true);
    auto* off = new QCheckBox(QStringLiteral("记住我"));
    layout->addWidget(on);
    layout->addWidget(off);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QStyleOptionButton opt;
    // Copies the widget's rectangle and state into the option; without the rectangle the style
    // could not place the indicator.
    opt.initFrom(on);
    // Measured on the checked box and used for both grabs, which works because the two boxes have
    // the same label and so the same layout.
    const QRect ind = on->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, on);
    QCOMPARE(ind.size(), QSize(18, 18));
    const QImage a = on->grab().toImage();
    const QImage b = off->grab().toImage();
    // Checked: blue fill near the corner, a white tick in the middle area.
    QCOMPARE(QColor(a.pixel(ind.left() + 4, ind.top() + 3)), QColor("#3B82F6"));
    // One pure white pixel is enough, since the smoothed edges of the tick blend into the blue.
    bool white = false;
    // Leaves out the rim of the 18 px indicator: x runs from left + 4 to left + 13, and y likewise
    // from the top, a square of 10 by 10 around the middle.
    for (int x = ind.left() + 4; x < ind.right() - 3; ++x) {
      for (int y = ind.top() + 4; y < ind.bottom() - 3; ++y) white |= QColor(a.pixel(x, y)) == QColor("#FFFFFF");
    }
    QVERIFY(white);
    // Unchecked: the 2 px border colour at the edge, the background inside.
    QCOMPARE(QColor(b.pixel(ind.left(), ind.center().y())), QColor("#27272A"));
    QCOMPARE(QColor(b.pixel(ind.left() + 1, ind.center().y())), QColor("#27272A"));
    QCOMPARE(QColor(b.pixel(ind.left() + 2, ind.center().y())), QColor("#09090B"));
    QCOMPARE(QColor(b.pixel(ind.center())), QColor("#09090B"));
  }

  void fieldBorders() {
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    auto* field = new QLineEdit;
    auto* other = new QLineEdit;
    layout->addWidget(field);
    layout->addWidget(other);
    page.resize(300, 160);
    page.show();
    page.activateWindow();
    // Waits for the window to be active, not just exposed, because hasFocus() is true only in the
    // active window.
    QVERIFY(QTest::qWaitForWindowActive(&page));
    // The focus goes to the other field first, so that the one under test is seen at rest.
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());

    // Grabs the field anew on each call, so it shows the state of that moment. Half the height
    // keeps the sample clear of the corners.
    auto edge = [&](int x) {
      const QImage img = field->grab().toImage();
      return pixel(img, x, img.height() / 2);
    };
    const QColor surface("#18181B");
    // At rest the border is one pixel wide and the surface starts at x 1. With focus it is two
    // wide, so the surface starts at x 2.
    QCOMPARE(edge(0), QColor("#27272A"));
    QCOMPARE(edge(1), surface);

    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    QCOMPARE(edge(0), QColor("#3B82F6"));
    QCOMPARE(edge(1), QColor("#3B82F6"));
    QCOMPARE(edge(2), surface);

    // The padding keeps the text where it was: 16 px across, 14 down.
    QVERIFY(field->height() >= 14 * 2 + field->fontMetrics().height());

    field->setProperty("error", true);
    // Qt does not match style sheet rules again when a dynamic property changes. Taking the style
    // off and putting it on again makes the rule for "error" apply.
    field->style()->unpolish(field);
    field->style()->polish(field);
    // The focus moves away so that the error colour is seen on the resting border, one pixel wide
    // again.
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    QCOMPARE(edge(0), QColor("#EF4444"));
    QCOMPARE(edge(1), surface);
  }
};

QTEST_MAIN(ThemeTest)
#include "theme_test.moc"
