#include "app/screens/welcome_screen.h"

#include <QCheckBox>
#include <QEasingCurve>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWindow>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "app/core/app_theme.h"
#include "app/core/guard.h"
#include "app/core/providers.h"
#include "app/providers/app_providers.h"
#include "app/providers/service_providers.h"
#include "app/screens/welcome_backdrop.h"
#include "app/widgets/accessible_control.h"
#include "app/widgets/icons.h"
#include "app/widgets/page_load.h"
#include "app/widgets/shadow_painter.h"
#include "app/widgets/zo_loading.h"

namespace orbilune::app::screens {

namespace {

constexpr qreal kTau = 2 * std::numbers::pi;
using welcome::kCyan;
using welcome::withAlpha;

// A label paints no background of its own: a style sheet that said so
// would have the style paint an empty one at each repaint.
QLabel* styled(QLabel* l, const QFont& font, const QColor& colour) {
  l->setFont(font);
  l->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name(QColor::HexArgb)));
  return l;
}

QLabel* label(const QString& text, const QFont& font, const QColor& colour) {
  return styled(new QLabel(text), font, colour);
}

}  // namespace

namespace welcome {

// A label whose text never changes, drawn once per size and look into a
// pixmap and copied from it: the backdrop's motion passes under the labels
// all the time, and laying the text out again each time cost more than the
// rest of the repaint. The pixmap is drawn after the paint that found it
// missing (a widget cannot be rendered inside a paint).
class StillLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent* e) override {
    if (rendering_ || !fresh()) {
      QLabel::paintEvent(e);
      if (!rendering_) queueRebuild();
      return;
    }
    QPainter p(this);
    copyInStripes(p, e->region(), cache_);
  }
  void changeEvent(QEvent* e) override {
    cache_ = QPixmap();
    QLabel::changeEvent(e);
  }

 private:
  bool fresh() const {
    const qreal dpr = devicePixelRatioF();
    return !cache_.isNull() && cache_.size() == size() * dpr && cache_.devicePixelRatio() == dpr;
  }
  void queueRebuild() {
    if (queued_) return;
    queued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          queued_ = false;
          rebuild();
        },
        Qt::QueuedConnection);
  }
  void rebuild() {
    if (fresh() || !isVisible()) return;
    const qreal dpr = devicePixelRatioF();
    QPixmap pm(size() * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    rendering_ = true;
    render(&pm, QPoint(), QRegion(), QWidget::RenderFlags());
    rendering_ = false;
    cache_ = pm;
  }

  QPixmap cache_;
  bool rendering_ = false;
  bool queued_ = false;
};

QLabel* stillLabel(const QString& text, const QFont& font, const QColor& colour) {
  return styled(new StillLabel(text), font, colour);
}

// An entrance: fades in and slides from offset over its window of the
// controller's run, with an ease-out-cubic curve.
class RevealBox : public QWidget {
 public:
  RevealBox(QWidget* content, qreal begin, qreal end, QPointF offset)
      : content_(content), begin_(begin), end_(end), offset_(offset), opacity_(new QGraphicsOpacityEffect(this)) {
    content_->setParent(this);
    content_->setGraphicsEffect(opacity_);
    setProgress(0);
  }
  void setProgress(qreal c) {
    const qreal t = std::clamp((c - begin_) / (end_ - begin_), 0.0, 1.0);
    e_ = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
    opacity_->setOpacity(e_);
    // Fully in: paint without the effect, so the controls' shadows stay crisp.
    opacity_->setEnabled(e_ < 1);
    place();
  }
  QWidget* content() const { return content_; }
  QSize sizeHint() const override { return content_->sizeHint(); }
  QSize minimumSizeHint() const override { return content_->minimumSizeHint(); }
  bool hasHeightForWidth() const override { return content_->hasHeightForWidth(); }
  int heightForWidth(int w) const override { return content_->heightForWidth(w); }

 protected:
  void resizeEvent(QResizeEvent*) override { place(); }

 private:
  void place() { content_->setGeometry(QRect((offset_ * (1 - e_)).toPoint(), size())); }

  QWidget* content_;
  qreal begin_, end_;
  QPointF offset_;
  QGraphicsOpacityEffect* opacity_;
  qreal e_ = 0;
};

// The translucent panel over a blurred copy of the backdrop; its border
// and glow pulse with the ambient value. Through the panel's dark fill and
// a tenfold blur the backdrop's motion barely shows, so the blur follows it
// in sixteen steps a cycle; the glow is repainted alone in between. The
// form sits on an opaque interior inside the ring of the border and the
// corners: what moves behind the card, and what changes inside it (the
// button's sheen, a caret), repaints neither the backdrop nor the ring.
class LoginCard : public QFrame {
 public:
  static constexpr int kBlurSteps = 16;
  // The glow's alpha in steps the eye does not tell apart.
  static constexpr int kGlowSteps = 24;

  LoginCard(Backdrop* backdrop, QWidget* parent = nullptr)
      : QFrame(parent), backdrop_(backdrop), interior_(new Interior(this)) {
    setObjectName(QStringLiteral("loginCard"));
    setAttribute(Qt::WA_StyledBackground, false);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(kInterior);
    fill->setSpacing(0);
    fill->addWidget(interior_);
  }
  // The form's parent; its margins start inside the interior.
  QWidget* interior() const { return interior_; }
  static constexpr QMargins kInterior{5, 26, 5, 26};

  void setValue(qreal v) {
    const int blur = static_cast<int>(std::floor(v * kBlurSteps)) % kBlurSteps;
    const int glow = static_cast<int>(std::lround((std::sin(kTau * v) + 1) / 2 * kGlowSteps));
    if (blur != blurStep_) {
      // The card's own update leaves out its opaque children.
      update();
      interior_->update();
    } else if (glow != glowStep_) {
      update(ringRegion());
    }
    blurStep_ = blur;
    glowStep_ = glow;
  }
  // Where the interior covers target now (target's coordinates); nothing
  // while the card fades in.
  QRegion coverIn(const QWidget* target) const {
    if (!interior_->isVisible()) return {};
    if (const QGraphicsEffect* fx = graphicsEffect(); fx && fx->isEnabled()) return {};
    // Worked out again only once the interior or the window has moved or
    // changed size (a scroll, a resize): at each tick it cost more than
    // the rest of the tick.
    const QPoint at = interior_->mapTo(window(), QPoint(0, 0));
    const Cover key{at, interior_->size(), window()->size(), target->mapFrom(window(), at)};
    if (key != coverKey_) {
      coverKey_ = key;
      cover_ = interior_->visibleRegion().translated(key.inTarget);
    }
    return cover_;
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    copyInStripes(p, e->region(), face());
  }

 private:
  static constexpr int kRadius = 24;
  // The rows at the top and at the bottom that hold the rounded corners.
  static constexpr int kCornerRows = 30;

  QPainterPath outline() const {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kRadius, kRadius);
    return shape;
  }
  // The outline's rounded ends, each in three pieces (a corner, the edge
  // between, the other corner), the corners reaching kCornerRows in. A
  // piece stroked alone stays small enough that no fill goes to other
  // threads.
  std::array<QPainterPath, 6> cornerPieces() const {
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal d = 2 * kRadius;
    const qreal topEnd = kCornerRows;
    const qreal bottomEnd = height() - kCornerRows;
    std::array<QPainterPath, 6> pieces;
    pieces[0].moveTo(box.left(), topEnd);
    pieces[0].arcTo(QRectF(box.left(), box.top(), d, d), 180, -90);
    pieces[1].moveTo(box.left() + kRadius, box.top());
    pieces[1].lineTo(box.right() - kRadius, box.top());
    pieces[2].moveTo(box.right() - kRadius, box.top());
    pieces[2].arcTo(QRectF(box.right() - d, box.top(), d, d), 90, -90);
    pieces[2].lineTo(box.right(), topEnd);
    pieces[3].moveTo(box.left(), bottomEnd);
    pieces[3].arcTo(QRectF(box.left(), box.bottom() - d, d, d), 180, 90);
    pieces[4].moveTo(box.left() + kRadius, box.bottom());
    pieces[4].lineTo(box.right() - kRadius, box.bottom());
    pieces[5].moveTo(box.right() - kRadius, box.bottom());
    pieces[5].arcTo(QRectF(box.right() - d, box.bottom() - d, d, d), 270, 90);
    pieces[5].lineTo(box.right(), bottomEnd);
    return pieces;
  }
  // What the glow's strokes (up to 6 wide on the outline) can reach.
  QRegion ringRegion() const {
    return QRegion(rect()) - QRegion(rect() - kInterior) - QRegion(rect().adjusted(26, 5, -26, -5));
  }
  // The body with the border and its glow over it, kept while the body and
  // the glow's step stay; each step's glow is drawn once per size and
  // copied from then on (stroking the outline cost more than the rest of
  // the card).
  const QPixmap& face() {
    const QPixmap& body = this->body();
    if (faceStep_ == glowStep_ && faceBody_ == body.cacheKey()) return face_;
    faceStep_ = glowStep_;
    const bool newBody = faceBody_ != body.cacheKey();
    if (newBody) face_ = body.copy();
    faceBody_ = body.cacheKey();
    const Glow& glow = this->glow(glowStep_);
    QPainter p(&face_);
    if (!newBody) {
      // Only the glow changed: the body again under the ring, then the new glow.
      p.setCompositionMode(QPainter::CompositionMode_Source);
      copyInStripes(p, ringRegion(), body);
      p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    const std::array<QRect, 4> at = ringPieces();
    for (std::size_t i = 0; i < at.size(); ++i) copyInStripes(p, at[i], glow[i], at[i].topLeft());
    return face_;
  }
  // Rects that hold the ring: the top and bottom rows down to the
  // interior, and the sides between.
  std::array<QRect, 4> ringPieces() const {
    const int t = kInterior.top();
    const int side = kInterior.left();
    return {QRect(0, 0, width(), t), QRect(0, height() - t, width(), t), QRect(0, t, side, height() - 2 * t),
            QRect(width() - side, t, side, height() - 2 * t)};
  }
  // The border and its glow at a step, on a clear ground, in ringPieces.
  using Glow = std::array<QImage, 4>;
  const Glow& glow(int step) {
    if (glowSize_ != size()) {
      glowSize_ = size();
      for (Glow& g : glows_) g = Glow();
    }
    Glow& glow = glows_[step];
    if (!glow[0].isNull()) return glow;
    QImage ring(size(), QImage::Format_ARGB32_Premultiplied);
    ring.fill(Qt::transparent);
    QPainter p(&ring);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal pulse = static_cast<qreal>(step) / kGlowSteps;
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    const std::array<QPainterPath, 6> corners = cornerPieces();
    std::array<QRect, 6> reach;
    for (std::size_t i = 0; i < corners.size(); ++i) {
      reach[i] = corners[i].boundingRect().adjusted(-4, -4, 4, 4).toAlignedRect();
    }
    // The outline in parts, each drawn only in the pieces of the ring it
    // crosses. Flat ends meet on whole rows and columns, so the parts join
    // without a seam.
    paintInStripes(p, ringRegion(), [&](const QRect& clip) {
      const int sideTop = std::max(kCornerRows, clip.top() - 4);
      const int sideBottom = std::min(height() - kCornerRows, clip.bottom() + 5);
      auto outline = [&](QPen pen) {
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        for (std::size_t i = 0; i < corners.size(); ++i) {
          if (reach[i].intersects(clip)) p.drawPath(corners[i]);
        }
        if (sideTop < sideBottom) {
          for (const qreal x : {box.left(), box.right()}) {
            if (x >= clip.left() - 4 && x <= clip.right() + 4) p.drawLine(QPointF(x, sideTop), QPointF(x, sideBottom));
          }
        }
      };
      for (int i = 3; i >= 1; --i) outline(QPen(withAlpha(core::AppColors::primaryBlue, (0.04 + 0.05 * pulse) / i), 2.0 * i));
      outline(QPen(withAlpha(kCyan, 0.18 + 0.22 * pulse), 1));
    });
    p.end();
    const std::array<QRect, 4> at = ringPieces();
    for (std::size_t i = 0; i < at.size(); ++i) glow[i] = ring.copy(at[i]);
    return glow;
  }
  // The blur with the panel's fill over it, kept while the card's size and
  // place and the blur's step stay.
  const QPixmap& body() {
    const QPoint at = backdrop_->mapFromGlobal(mapToGlobal(QPoint(0, 0)));
    if (body_.size() == size() && bodyAt_ == at && bodyStep_ == blurStep_ && bodyBackdrop_ == backdrop_->size()) {
      return body_;
    }
    bodyAt_ = at;
    bodyStep_ = blurStep_;
    bodyBackdrop_ = backdrop_->size();
    // The backdrop under the card drawn small, then scaled up.
    constexpr int kDown = 10;
    QImage small(std::max(1, width() / kDown), std::max(1, height() / kDown), QImage::Format_ARGB32_Premultiplied);
    {
      QPainter sp(&small);
      sp.scale(1.0 / kDown, 1.0 / kDown);
      sp.translate(-at);
      paintScene(sp, ambientFrame(backdrop_->size(), static_cast<qreal>(blurStep_) / kBlurSteps));
    }
    body_ = QPixmap(size());
    body_.fill(Qt::transparent);
    QPainter p(&body_);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Scaled up in stripes (a plain clip each: a path clip, or one draw of
    // the whole card, goes to other threads), the panel's fill over it,
    // then only the rounded shape kept.
    paintInStripes(p, rect(), [&](const QRect&) { p.drawImage(QRectF(rect()), small); });
    const QColor fill = withAlpha(QColor(0x0B, 0x12, 0x22), 0.72);
    forEachCopyPiece(rect(), [&](const QRect& piece) { p.fillRect(piece, fill); });
    // The mask is opaque but for the outer pixel and the corners.
    const int c = kRadius + 2;
    const QRegion edges = QRegion(rect()) - rect().adjusted(1, 1, -1, -1) + QRect(0, 0, c, c) +
                          QRect(width() - c, 0, c, c) + QRect(0, height() - c, c, c) +
                          QRect(width() - c, height() - c, c, c);
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    copyInStripes(p, edges, shapeMask());
    return body_;
  }
  // The rounded shape, opaque inside, drawn once per size.
  const QImage& shapeMask() {
    if (mask_.size() != size()) {
      mask_ = QImage(size(), QImage::Format_ARGB32_Premultiplied);
      mask_.fill(Qt::transparent);
      QPainter p(&mask_);
      p.setRenderHint(QPainter::Antialiasing);
      p.fillPath(outline(), Qt::white);
    }
    return mask_;
  }

  // Paints the card's body under the form: opaque everywhere.
  class Interior : public QWidget {
   public:
    explicit Interior(LoginCard* card) : QWidget(card), card_(card) {
      setObjectName(QStringLiteral("loginCardInterior"));
      setAttribute(Qt::WA_OpaquePaintEvent);
    }

   protected:
    void paintEvent(QPaintEvent* e) override {
      QPainter p(this);
      copyInStripes(p, e->region(), card_->face(), -pos());
    }

   private:
    LoginCard* card_;
  };

  Backdrop* backdrop_;
  Interior* interior_;
  int blurStep_ = 0;
  int glowStep_ = kGlowSteps / 2;
  QPixmap body_;
  QPixmap face_;
  qint64 faceBody_ = 0;
  int faceStep_ = -1;
  struct Cover {
    QPoint at;
    QSize size, windowSize;
    QPoint inTarget;
    bool operator==(const Cover&) const = default;
  };
  mutable Cover coverKey_;
  mutable QRegion cover_;
  std::array<Glow, kGlowSteps + 1> glows_;
  QImage mask_;
  QSize glowSize_;
  QPoint bodyAt_;
  QSize bodyBackdrop_;
  int bodyStep_ = -1;
};

// The 48 px sign-in button: a blue-to-cyan gradient with a shadow and a
// sheen once per ambient cycle; flat dark grey when disabled; a white
// spinner while signing in. The sheen moves in whole pixels, so a new
// ambient value repaints only where it was and is, once it has moved.
class PremiumLoginButton : public QWidget {
 public:
  explicit PremiumLoginButton(QWidget* parent = nullptr) : QWidget(parent), spinner_(new widgets::ZoLoading(20, this)) {
    setObjectName(QStringLiteral("loginButton"));
    setFixedHeight(48);
    setMinimumWidth(120);
    setCursor(Qt::PointingHandCursor);
    spinner_->hide();
    widgets::makeAccessible(this, widgets::ControlAccess{.press = [this] { click(); },
                                                         .name = [] { return QStringLiteral("登录"); },
                                                         .enabled = [this] { return enabledNow(); }});
  }
  void set(std::function<void()> action, bool submitting, qreal ambient) {
    action_ = std::move(action);
    submitting_ = submitting;
    ambient_ = ambient;
    spinner_->setVisible(submitting);
    setCursor(enabledNow() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
  }
  void setAmbient(qreal v) {
    const QRect before = sheenRect();
    ambient_ = v;
    if (!enabledNow() || sheenRect() == before) return;
    const QRegion moved = (QRegion(before) + sheenRect()) & face().toAlignedRect();
    if (!moved.isEmpty()) update(moved);
  }
  bool enabledNow() const { return static_cast<bool>(action_) && !submitting_; }
  bool showsSpinner() const { return submitting_; }
  void click() {
    if (enabledNow()) action_();
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) click();
  }
  // The face and its label are drawn once per size and state; a paint
  // copies the face, lays the sheen over it and the label over that.
  void paintEvent(QPaintEvent* e) override {
    const bool on = enabledNow();
    const Still& still = this->still(on);
    QPainter p(this);
    copyInStripes(p, e->region(), still.face);
    if (on) {
      p.setRenderHint(QPainter::Antialiasing);
      const qreal x = sheenX();
      QLinearGradient sheen(x, 0, x + kSheenWidth, 0);
      sheen.setColorAt(0, withAlpha(core::AppColors::white, 0));
      sheen.setColorAt(0.5, withAlpha(core::AppColors::white, 0.22));
      sheen.setColorAt(1, withAlpha(core::AppColors::white, 0));
      // Clear of the rounded ends the face is a plain rect, whole rows
      // from its top to its bottom: no outline to fill.
      const QRectF box = face();
      const QRectF band(x, box.top(), kSheenWidth, box.height());
      if (band.left() >= box.left() + kFaceRadius && band.right() <= box.right() - kFaceRadius) {
        p.fillRect(band, sheen);
      } else {
        p.fillPath(shape(), sheen);
      }
    }
    if (!submitting_) copyInStripes(p, e->region(), still.label);
  }

 private:
  QRectF face() const { return QRectF(rect()).adjusted(2, 1, -2, -4); }
  int sheenX() const {
    const QRectF box = face();
    return static_cast<int>(std::lround(box.left() - kSheenWidth + ambient_ * (box.width() + 2 * kSheenWidth)));
  }
  // Where the sheen has colour, with a pixel each side for the edges.
  QRect sheenRect() const { return {sheenX() - 1, 0, kSheenWidth + 2, height()}; }
  static constexpr int kSheenWidth = 80;
  // A soft blue shadow a little below the face.
  static const core::BoxShadows& shadow() {
    static const core::BoxShadows s{core::BoxShadow{withAlpha(core::AppColors::primaryBlue, 0.22), {0, 3}, 3, 0}};
    return s;
  }

  static constexpr int kFaceRadius = 14;
  QPainterPath shape() const {
    QPainterPath path;
    path.addRoundedRect(face(), kFaceRadius, kFaceRadius);
    return path;
  }
  struct Still {
    QPixmap face;   // the shadow and the gradient
    QPixmap label;  // "登录", on a transparent ground
    QSize size;
    qreal dpr = 0;
  };
  const Still& still(bool on) {
    const qreal dpr = devicePixelRatioF();
    Still& s = on ? enabled_ : disabled_;
    if (s.size == size() && s.dpr == dpr) return s;
    s.size = size();
    s.dpr = dpr;
    auto blank = [&] {
      QPixmap pm(size() * dpr);
      pm.setDevicePixelRatio(dpr);
      pm.fill(Qt::transparent);
      return pm;
    };
    const QRectF box = face();
    s.face = blank();
    {
      QPainter p(&s.face);
      p.setRenderHint(QPainter::Antialiasing);
      if (on) widgets::paintShadows(p, box, kFaceRadius, shadow());
      QLinearGradient g(box.topLeft(), box.topRight());
      g.setColorAt(0, on ? core::AppColors::primaryBlue : QColor(0x33, 0x37, 0x41));
      g.setColorAt(1, on ? kCyan : QColor(0x27, 0x2A, 0x33));
      p.fillPath(shape(), g);
    }
    s.label = blank();
    {
      QPainter p(&s.label);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(on ? core::AppColors::white : core::AppColors::secondaryText);
      p.setFont(core::appFont(16, 600));
      p.drawText(box, Qt::AlignCenter, QStringLiteral("登录"));
    }
    return s;
  }

  widgets::ZoLoading* spinner_;
  std::function<void()> action_;
  bool submitting_ = false;
  qreal ambient_ = 0;
  Still enabled_;
  Still disabled_;
};

// A row whose every tap outside the box toggles it.
class RememberRow : public QWidget {
 public:
  std::function<void()> onTap;

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && onTap) onTap();
  }
};

QWidget* signalPill(const QString& icon, const QString& text) {
  auto* pill = new QFrame;
  pill->setObjectName(QStringLiteral("signalPill"));
  pill->setStyleSheet(QStringLiteral("QFrame#signalPill { background: %1; border: 1px solid %2; border-radius: 16px; }")
                          .arg(withAlpha(core::AppColors::primaryBlue, 0.10).name(QColor::HexArgb),
                               withAlpha(kCyan, 0.25).name(QColor::HexArgb)));
  auto* row = new QHBoxLayout(pill);
  row->setContentsMargins(12, 6, 14, 6);
  row->setSpacing(6);
  auto* glyph = new QLabel;
  glyph->setPixmap(widgets::makeIcon(icon, kCyan, 16).pixmap(16, 16));
  row->addWidget(glyph);
  row->addWidget(stillLabel(text, core::appFont(13, 500), core::AppColors::primaryText));
  return pill;
}

QWidget* loginIntro() {
  auto* intro = new QWidget;
  intro->setObjectName(QStringLiteral("loginIntro"));
  auto* col = new QVBoxLayout(intro);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(18);
  auto* title = stillLabel(QStringLiteral("OrbiLune 自媒体运营台"), core::appFont(40, 800), core::AppColors::primaryText);
  title->setWordWrap(true);
  col->addWidget(title);
  auto* line = stillLabel(QStringLiteral("热点获取、内容制作、人工审核发布、账号托管和数据复盘集中到一个本地工作台。"),
                          core::appFont(16), core::AppColors::secondaryText);
  line->setWordWrap(true);
  col->addWidget(line);
  // Two by two, so the introduction stays narrow enough beside the card at 900.
  auto* pills = new QGridLayout;
  pills->setHorizontalSpacing(10);
  pills->setVerticalSpacing(10);
  pills->addWidget(signalPill(QStringLiteral("trending_up"), QStringLiteral("热点追踪")), 0, 0);
  pills->addWidget(signalPill(QStringLiteral("auto_awesome"), QStringLiteral("智能制作")), 0, 1);
  pills->addWidget(signalPill(QStringLiteral("task_alt"), QStringLiteral("审核发布")), 1, 0);
  pills->addWidget(signalPill(QStringLiteral("insights"), QStringLiteral("数据回流")), 1, 1);
  pills->setColumnStretch(2, 1);
  col->addLayout(pills);
  return intro;
}

}  // namespace welcome

QString loginRecordPath() { return services::LoginRecordStore::defaultPath(); }

WelcomeScreen::WelcomeScreen(core::AppProviders& providers, Go go, QWidget* parent)
    : QWidget(parent),
      go_(std::move(go)),
      controller_(new SignInController(providers.read(providers::sessionRestoreServiceProvider),
                                       providers.read(providers::backendRuntimeProvider),
                                       providers.read(providers::credentialStoreProvider),
                                       services::LoginRecordStore(), this)) {
  setObjectName(QStringLiteral("WelcomeScreen"));
  const core::AppTheme theme = core::AppTheme::dark();
  backdrop_ = new welcome::Backdrop(this);

  // The card's contents, top to bottom.
  card_ = new welcome::LoginCard(backdrop_);
  auto* form = new QVBoxLayout(card_->interior());
  form->setContentsMargins(QMargins(30, 30, 30, 26) - welcome::LoginCard::kInterior);
  form->setSpacing(14);
  form->addWidget(welcome::stillLabel(QStringLiteral("账号登录"), core::appFont(24, 700), core::AppColors::primaryText));
  auto* lead = welcome::stillLabel(QStringLiteral("使用官网账号进入本地端；没有订阅也可登录，模型 token 在设置中配置。"),
                                   theme.text.bodyMedium, core::AppColors::secondaryText);
  lead->setWordWrap(true);
  form->addWidget(lead);
  auto field = [&](const QString& caption, QLineEdit* edit, const QString& icon) {
    form->addSpacing(2);
    QLabel* captionLabel = welcome::stillLabel(caption, core::appFont(13, 600), core::AppColors::secondaryText);
    captionLabel->setBuddy(edit);
    edit->setAccessibleName(caption);
    form->addWidget(captionLabel);
    edit->setMinimumHeight(44);
    // The field's mark shows in the tree as a button: named like the field.
    edit->addAction(widgets::makeIcon(icon, core::AppColors::secondaryText, 18), QLineEdit::LeadingPosition)
        ->setText(caption);
    form->addWidget(edit);
  };
  email_ = new QLineEdit;
  email_->setObjectName(QStringLiteral("emailField"));
  email_->setPlaceholderText(QStringLiteral("邮箱或手机号"));
  email_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
  field(QStringLiteral("官网账号"), email_, QStringLiteral("person_outline"));
  password_ = new QLineEdit;
  password_->setObjectName(QStringLiteral("passwordField"));
  password_->setEchoMode(QLineEdit::Password);
  // Fusion masks with "●"; the page's mask is "•".
  password_->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
  field(QStringLiteral("密码"), password_, QStringLiteral("lock_outline"));
  connect(email_, &QLineEdit::returnPressed, this, &WelcomeScreen::submit);
  connect(password_, &QLineEdit::returnPressed, this, &WelcomeScreen::submit);

  auto* remember = new welcome::RememberRow;
  remember->setObjectName(QStringLiteral("rememberRow"));
  remember->setCursor(Qt::PointingHandCursor);
  auto* rememberLayout = new QHBoxLayout(remember);
  rememberLayout->setContentsMargins(0, 2, 0, 2);
  rememberLayout->setSpacing(8);
  rememberBox_ = new QCheckBox;
  rememberBox_->setObjectName(QStringLiteral("rememberBox"));
  rememberBox_->setChecked(true);
  rememberBox_->setAccessibleName(QStringLiteral("保存登录记录（账号和密码）"));
  rememberLayout->addWidget(rememberBox_);
  rememberLayout->addWidget(welcome::stillLabel(QStringLiteral("保存登录记录（账号和密码）"), theme.text.bodyMedium,
                                                core::AppColors::secondaryText),
                            1);
  connect(rememberBox_, &QCheckBox::clicked, this, [this](bool checked) { setRememberLogin(checked); });
  remember->onTap = [this] { setRememberLogin(!rememberLogin()); };
  form->addWidget(remember);

  error_ = label(QString(), theme.text.bodyMedium, core::AppColors::errorRed);
  error_->setObjectName(QStringLiteral("errorText"));
  error_->setWordWrap(true);
  form->addWidget(error_);

  notice_ = new QFrame;
  notice_->setObjectName(QStringLiteral("backendNotice"));
  notice_->setStyleSheet(QStringLiteral("QFrame#backendNotice { background: #1FF59E0B; border: 1px solid #66F59E0B; "
                                        "border-radius: 12px; }"));
  auto* noticeRow = new QHBoxLayout(notice_);
  noticeRow->setContentsMargins(12, 6, 6, 6);
  auto* noticeText = label(QStringLiteral("本地服务正在启动。"), theme.text.bodyMedium, core::AppColors::primaryText);
  noticeText->setObjectName(QStringLiteral("backendNoticeText"));
  noticeRow->addWidget(noticeText, 1);
  retry_ = new QPushButton(QStringLiteral("重试"));
  retry_->setObjectName(QStringLiteral("retryBackend"));
  retry_->setFlat(true);
  retry_->setCursor(Qt::PointingHandCursor);
  retry_->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; padding: 4px 10px; }"
                                       "QPushButton:disabled { color: %2; }")
                            .arg(core::AppColors::primaryBlue.name(), core::AppColors::mutedText.name()));
  connect(retry_, &QPushButton::clicked, controller_, &SignInController::retryBackend);
  noticeRow->addWidget(retry_);
  form->addWidget(notice_);

  button_ = new welcome::PremiumLoginButton;
  form->addSpacing(4);
  form->addWidget(button_);
  auto* foot = welcome::stillLabel(QStringLiteral("注册、续费和套餐变更仍在官网完成，本地端只同步账号、订阅和工作区数据。"),
                                   theme.text.bodySmall, core::AppColors::mutedText);
  foot->setWordWrap(true);
  foot->setAlignment(Qt::AlignCenter);
  form->addWidget(foot);

  introBox_ = new welcome::RevealBox(welcome::loginIntro(), 0.02, 0.70, QPointF(-34, 0));
  cardBox_ = new welcome::RevealBox(card_, 0.16, 0.86, QPointF(30, 18));

  // A centred column at most 1100 wide inside a transparent scroll area.
  column_ = new QWidget;
  column_->setMaximumWidth(1100);
  pair_ = new QBoxLayout(QBoxLayout::LeftToRight, column_);
  pair_->setContentsMargins(0, 0, 0, 0);
  pair_->addWidget(introBox_, 1, Qt::AlignVCenter);
  pair_->addWidget(cardBox_, 0, Qt::AlignVCenter);
  auto* page = new QWidget;
  page->setAutoFillBackground(false);
  page->setAttribute(Qt::WA_TranslucentBackground);
  auto* pageCol = new QVBoxLayout(page);
  pageCol->addStretch();
  auto* centreRow = new QHBoxLayout;
  centreRow->addStretch();
  centreRow->addWidget(column_, 100);
  centreRow->addStretch();
  pageCol->addLayout(centreRow);
  pageCol->addStretch();
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("welcomeScroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  scroll_->viewport()->setAutoFillBackground(false);
  scroll_->setWidget(page);
  // Clear all the same: no background painted under each of the motion's
  // repaints (the style sheet would paint an empty one).
  for (QWidget* clear : {static_cast<QWidget*>(scroll_), page}) clear->setAttribute(Qt::WA_NoSystemBackground);

  // The motion's fastest parts move a few pixels a tick at this rate; each
  // part repaints only when it has moved a whole step.
  ambientTick_ = new QTimer(this);
  ambientTick_->setInterval(kAmbientTickMs);
  connect(ambientTick_, &QTimer::timeout, this, &WelcomeScreen::onAmbientTick);
  entry_ = new QVariantAnimation(this);
  entry_->setDuration(1100);
  entry_->setStartValue(0.0);
  entry_->setEndValue(1.0);
  connect(entry_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { onEntry(v.toReal()); });
  connect(entry_, &QVariantAnimation::finished, this, &WelcomeScreen::refresh);
  entry_->start();

  connect(controller_, &SignInController::recordRead, this, [this](const QString& account, const QString& password) {
    if (!account.isEmpty()) email_->setText(account);
    if (!password.isEmpty()) password_->setText(password);
  });
  connect(controller_, &SignInController::changed, this, [this] {
    if (core::isAttached(this)) refresh();
  });
  connect(controller_, &SignInController::signedIn, this, [this] { go_(QStringLiteral("/social-ops")); });
  applyLayout();
  refresh();
  controller_->loadRecord();
}

void WelcomeScreen::freezeAnimations(qreal at) {
  frozen_ = true;
  updateAmbientRunning();
  entry_->stop();
  onAmbient(at);
  onEntry(1);
  refresh();
}

bool WelcomeScreen::ambientRunning() const { return ambientTick_->isActive(); }

void WelcomeScreen::showEvent(QShowEvent*) {
  followWindow();
  updateAmbientRunning();
}

void WelcomeScreen::hideEvent(QHideEvent*) { updateAmbientRunning(); }

// The window's own visibility (minimised, hidden, no longer exposed) reaches
// the page through its platform window.
void WelcomeScreen::followWindow() {
  QWindow* handle = window()->windowHandle();
  if (handle == followedWindow_) return;
  if (followedWindow_) followedWindow_->removeEventFilter(this);
  followedWindow_ = handle;
  if (!handle) return;
  handle->installEventFilter(this);
  connect(handle, &QWindow::visibilityChanged, this, &WelcomeScreen::updateAmbientRunning, Qt::UniqueConnection);
}

bool WelcomeScreen::eventFilter(QObject* watched, QEvent* event) {
  if (watched == followedWindow_ && event->type() == QEvent::Expose) {
    // Looked at once the event has been handled and the window's state set.
    QTimer::singleShot(0, this, &WelcomeScreen::updateAmbientRunning);
  }
  return QWidget::eventFilter(watched, event);
}

void WelcomeScreen::updateAmbientRunning() {
  const QWindow* handle = followedWindow_;
  const bool seen = !frozen_ && isVisible() && handle && handle->isExposed() &&
                    handle->visibility() != QWindow::Hidden && handle->visibility() != QWindow::Minimized;
  if (seen == ambientTick_->isActive()) return;
  if (seen) {
    ambientClock_.start();
    ambientTick_->start();
  } else {
    ambientBeforeMs_ += ambientClock_.elapsed();
    ambientTick_->stop();
  }
}

void WelcomeScreen::onAmbientTick() {
  const qint64 ms = (ambientBeforeMs_ + ambientClock_.elapsed()) % welcome::kAmbientCycleMs;
  ++ambientFrames_;
  onAmbient(static_cast<qreal>(ms) / welcome::kAmbientCycleMs);
}

void WelcomeScreen::onAmbient(qreal v) {
  backdrop_->setValue(v, card_->coverIn(backdrop_));
  card_->setValue(v);
  button_->setAmbient(v);
}

void WelcomeScreen::onEntry(qreal c) {
  introBox_->setProgress(c);
  cardBox_->setProgress(c);
}

void WelcomeScreen::resizeEvent(QResizeEvent*) {
  backdrop_->setGeometry(rect());
  scroll_->setGeometry(rect());
  applyLayout();
}

// Measured on the page itself: a scroll bar must not narrow 900 below the
// breakpoint.
void WelcomeScreen::applyLayout() {
  const bool wide = width() >= kWideBreakpoint;
  sideBySide_ = wide;
  pair_->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  pair_->setSpacing(wide ? 32 : 22);
  const int side = wide ? 56 : 20;
  // The scroll bar's width comes out of the side margin, not the layout.
  const int bar = scroll_->verticalScrollBar()->isVisible() ? scroll_->verticalScrollBar()->width() : 0;
  scroll_->widget()->layout()->setContentsMargins(side, 28, std::max(0, side - bar), 28);
  if (wide) {
    cardBox_->setFixedWidth(430);
    pair_->setAlignment(introBox_, Qt::AlignVCenter);
    pair_->setAlignment(cardBox_, Qt::AlignVCenter);
    pair_->setStretchFactor(introBox_, 1);
  } else {
    cardBox_->setMinimumWidth(0);
    cardBox_->setMaximumWidth(QWIDGETSIZE_MAX);
    pair_->setAlignment(introBox_, Qt::Alignment());
    pair_->setAlignment(cardBox_, Qt::Alignment());
    pair_->setStretchFactor(introBox_, 0);
  }
}

void WelcomeScreen::refresh() {
  const SignInState& s = controller_->state();
  const bool unavailable = controller_->serverUnavailable();
  error_->setVisible(s.errorText.has_value());
  error_->setText(s.errorText.value_or(QString()));
  notice_->setVisible(unavailable);
  retry_->setText(s.retryingBackend ? QStringLiteral("重试中") : QStringLiteral("重试"));
  retry_->setEnabled(!s.retryingBackend);
  rememberBox_->setChecked(s.rememberLogin);
  const bool enabled = !s.submitting && !unavailable;
  button_->set(enabled ? std::function<void()>([this] { submit(); }) : std::function<void()>(), s.submitting,
               backdrop_->value());
  // Loaded once the form holds the record and the entry has played.
  if (s.recordLoaded && entry_->state() == QAbstractAnimation::Stopped) widgets::PageLoad::markLoaded(this);
}

void WelcomeScreen::setRememberLogin(bool remember) { controller_->setRememberLogin(remember); }

void WelcomeScreen::submit() { controller_->submit(email_->text(), password_->text()); }

void WelcomeScreen::retryBackend() { controller_->retryBackend(); }

}  // namespace orbilune::app::screens
