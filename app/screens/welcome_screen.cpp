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
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadialGradient>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "app/core/app_theme.h"
#include "app/core/guard.h"
#include "app/core/providers.h"
#include "app/providers/app_providers.h"
#include "app/providers/service_providers.h"
#include "app/services/login_record_store.h"
#include "app/widgets/accessible_control.h"
#include "app/widgets/icons.h"
#include "app/widgets/zo_loading.h"

namespace orbilune::app::screens {

namespace {

constexpr qreal kTau = 2 * std::numbers::pi;
const QColor kCyan{0x22, 0xD3, 0xEE};
const QColor kDeepNight{0x05, 0x08, 0x14};

QColor withAlpha(QColor c, qreal a) {
  c.setAlphaF(std::clamp(a, 0.0, 1.0));
  return c;
}

qreal wrap01(qreal v) { return v - std::floor(v); }

QLabel* label(const QString& text, const QFont& font, const QColor& colour, QWidget* parent = nullptr) {
  auto* l = new QLabel(text, parent);
  l->setFont(font);
  l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name(QColor::HexArgb)));
  return l;
}

}  // namespace

namespace welcome {

// The animated background; paintScene also serves the card's blurred copy.
class Backdrop : public QWidget {
 public:
  explicit Backdrop(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }
  void setValue(qreal v) {
    v_ = v;
    update();
  }
  qreal value() const { return v_; }

  static void paintScene(QPainter& p, const QSizeF& size, qreal v) {
    const qreal w = size.width();
    const qreal h = size.height();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(0, 0, w, h), kDeepNight);
    auto glow = [&](QPointF c, qreal r, QColor colour) {
      QRadialGradient g(c, r);
      g.setColorAt(0, colour);
      g.setColorAt(1, withAlpha(colour, 0));
      p.fillRect(QRectF(0, 0, w, h), g);
    };
    glow(QPointF(w * 0.18, h * 0.12), std::max(w, h) * 0.55, withAlpha(core::AppColors::primaryBlue, 0.20));
    glow(QPointF(w * 0.86, h * 0.92), std::max(w, h) * 0.50, withAlpha(kCyan, 0.12));

    // The grid scrolls by one cell per cycle.
    const qreal cell = 42;
    const qreal shift = v * cell;
    p.setPen(QPen(withAlpha(core::AppColors::white, 0.035), 1));
    for (qreal x = -cell + shift; x < w; x += cell) p.drawLine(QPointF(x, 0), QPointF(x, h));
    for (qreal y = -cell + shift; y < h; y += cell) p.drawLine(QPointF(0, y), QPointF(w, y));
    // Two light streaks that sway.
    const qreal sway = std::sin(kTau * v) * 24;
    p.setPen(QPen(withAlpha(kCyan, 0.10), 2));
    p.drawLine(QPointF(w * 0.28 + sway, 0), QPointF(w * 0.28 + sway, h));
    p.setPen(QPen(withAlpha(core::AppColors::primaryBlue, 0.10), 2));
    p.drawLine(QPointF(0, h * 0.64 - sway), QPointF(w, h * 0.64 - sway));
    // A slanted scan line, top to bottom once per cycle.
    const qreal scanY = -120 + v * (h + 240);
    QLinearGradient scan(0, scanY, 0, scanY + 60);
    scan.setColorAt(0, withAlpha(kCyan, 0));
    scan.setColorAt(0.5, withAlpha(kCyan, 0.10));
    scan.setColorAt(1, withAlpha(kCyan, 0));
    QPainterPath band;
    band.moveTo(0, scanY);
    band.lineTo(w, scanY + 90);
    band.lineTo(w, scanY + 150);
    band.lineTo(0, scanY + 60);
    band.closeSubpath();
    p.fillPath(band, scan);

    // Two large soft orbs drifting on fixed offsets.
    auto orb = [&](QPointF anchor, qreal diameter, QColor colour, QPointF drift, qreal phase) {
      const qreal s = std::sin(kTau * phase);
      const QPointF c = anchor + drift * s;
      const qreal r = diameter / 2 + 52;  // the blur widens the edge
      QRadialGradient g(c, r);
      g.setColorAt(0, withAlpha(colour, 0.10));
      g.setColorAt(diameter / 2 / r, withAlpha(colour, 0.07));
      g.setColorAt(1, withAlpha(colour, 0));
      p.setPen(Qt::NoPen);
      p.setBrush(g);
      p.drawEllipse(c, r, r);
    };
    orb(QPointF(w * 0.85, h * 0.18), 210, kCyan, QPointF(-36, 28), v);
    orb(QPointF(w * 0.12, h * 0.82), 260, core::AppColors::primaryBlue, QPointF(42, -30), wrap01(v + 0.38));

    // Six points in two groups of three, pulsing.
    static constexpr std::array<std::array<qreal, 2>, 6> points{
        {{0.08, 0.22}, {0.20, 0.12}, {0.30, 0.30}, {0.70, 0.74}, {0.82, 0.62}, {0.92, 0.80}}};
    for (int group = 0; group < 2; ++group) {
      QPainterPath line;
      for (int i = 0; i < 3; ++i) {
        const auto& pt = points[group * 3 + i];
        const QPointF at(pt[0] * w, pt[1] * h);
        i == 0 ? line.moveTo(at) : line.lineTo(at);
      }
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(withAlpha(kCyan, 0.16), 1));
      p.drawPath(line);
    }
    for (int i = 0; i < 6; ++i) {
      const QPointF at(points[i][0] * w, points[i][1] * h);
      const qreal pulse = (std::sin(kTau * v + i) + 1) / 2;
      p.setPen(Qt::NoPen);
      p.setBrush(withAlpha(kCyan, 0.06 + 0.10 * pulse));
      p.drawEllipse(at, 8 + 4 * pulse, 8 + 4 * pulse);
      p.setBrush(withAlpha(core::AppColors::white, 0.55 + 0.35 * pulse));
      p.drawEllipse(at, 2.2, 2.2);
    }

    // A faint diagonal band of light sliding across.
    const qreal bandX = -220 + v * 220 + w * 0.35;
    QLinearGradient light(bandX, 0, bandX + 260, 0);
    light.setColorAt(0, withAlpha(core::AppColors::white, 0));
    light.setColorAt(0.5, withAlpha(core::AppColors::white, 0.025));
    light.setColorAt(1, withAlpha(core::AppColors::white, 0));
    QPainterPath diagonal;
    diagonal.moveTo(bandX, 0);
    diagonal.lineTo(bandX + 260, 0);
    diagonal.lineTo(bandX + 260 - h * 0.5, h);
    diagonal.lineTo(bandX - h * 0.5, h);
    diagonal.closeSubpath();
    p.fillPath(diagonal, light);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintScene(p, size(), v_);
  }

 private:
  qreal v_ = 0;
};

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
// and glow pulse with the ambient value.
class LoginCard : public QFrame {
 public:
  LoginCard(Backdrop* backdrop, QWidget* parent = nullptr) : QFrame(parent), backdrop_(backdrop) {
    setObjectName(QStringLiteral("loginCard"));
    setAttribute(Qt::WA_StyledBackground, false);
  }
  void setValue(qreal v) {
    v_ = v;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath shape;
    shape.addRoundedRect(box, 24, 24);
    // The blur: the backdrop under the card drawn small, then scaled up.
    constexpr int kDown = 10;
    const QPoint at = backdrop_->mapFromGlobal(mapToGlobal(QPoint(0, 0)));
    QImage small(std::max(1, width() / kDown), std::max(1, height() / kDown), QImage::Format_ARGB32_Premultiplied);
    {
      QPainter sp(&small);
      sp.scale(1.0 / kDown, 1.0 / kDown);
      sp.translate(-at);
      Backdrop::paintScene(sp, backdrop_->size(), v_);
    }
    p.save();
    p.setClipPath(shape);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(rect()), small);
    p.fillPath(shape, withAlpha(QColor(0x0B, 0x12, 0x22), 0.72));
    p.restore();
    const qreal pulse = (std::sin(kTau * v_) + 1) / 2;
    for (int i = 3; i >= 1; --i) {
      p.setPen(QPen(withAlpha(core::AppColors::primaryBlue, (0.04 + 0.05 * pulse) / i), 2.0 * i));
      p.drawPath(shape);
    }
    p.setPen(QPen(withAlpha(kCyan, 0.18 + 0.22 * pulse), 1));
    p.drawPath(shape);
  }

 private:
  Backdrop* backdrop_;
  qreal v_ = 0;
};

// The 48 px sign-in button: a blue-to-cyan gradient with a shadow and a
// sheen once per ambient cycle; flat dark grey when disabled; a white
// spinner while signing in.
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
    ambient_ = v;
    if (enabledNow()) update();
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
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(2, 1, -2, -4);
    QPainterPath shape;
    shape.addRoundedRect(box, 14, 14);
    const bool on = enabledNow();
    if (on) {
      for (int i = 4; i >= 1; --i) {
        QPainterPath s;
        s.addRoundedRect(box.translated(0, 2).adjusted(-i, -i + 2, i, i), 14 + i, 14 + i);
        p.fillPath(s, withAlpha(core::AppColors::primaryBlue, 0.06));
      }
    }
    QLinearGradient g(box.topLeft(), box.topRight());
    g.setColorAt(0, on ? core::AppColors::primaryBlue : QColor(0x33, 0x37, 0x41));
    g.setColorAt(1, on ? kCyan : QColor(0x27, 0x2A, 0x33));
    p.fillPath(shape, g);
    if (on) {
      const qreal x = box.left() - 80 + ambient_ * (box.width() + 160);
      QLinearGradient sheen(x, 0, x + 80, 0);
      sheen.setColorAt(0, withAlpha(core::AppColors::white, 0));
      sheen.setColorAt(0.5, withAlpha(core::AppColors::white, 0.22));
      sheen.setColorAt(1, withAlpha(core::AppColors::white, 0));
      p.save();
      p.setClipPath(shape);
      p.fillRect(box, sheen);
      p.restore();
    }
    if (submitting_) return;
    p.setPen(on ? core::AppColors::white : core::AppColors::secondaryText);
    p.setFont(core::appFont(16, 600));
    p.drawText(box, Qt::AlignCenter, QStringLiteral("登录"));
  }

 private:
  widgets::ZoLoading* spinner_;
  std::function<void()> action_;
  bool submitting_ = false;
  qreal ambient_ = 0;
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
  glyph->setStyleSheet(QStringLiteral("background: transparent;"));
  row->addWidget(glyph);
  row->addWidget(label(text, core::appFont(13, 500), core::AppColors::primaryText));
  return pill;
}

QWidget* loginIntro() {
  auto* intro = new QWidget;
  intro->setObjectName(QStringLiteral("loginIntro"));
  auto* col = new QVBoxLayout(intro);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(18);
  auto* title = label(QStringLiteral("OrbiLune 自媒体运营台"), core::appFont(40, 800), core::AppColors::primaryText);
  title->setWordWrap(true);
  col->addWidget(title);
  auto* line = label(QStringLiteral("热点获取、内容制作、人工审核发布、账号托管和数据复盘集中到一个本地工作台。"),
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

QString friendlySignInError(const QString& text) {
  const QString quota = QStringLiteral("账号已验证，但当前没有可用模型额度。仍可进入本地端配置 token。");
  if (text.contains(QStringLiteral("402"))) return quota;
  if (text.contains(QStringLiteral("Payment"))) return quota;
  if (text.contains(QStringLiteral("401"))) return QStringLiteral("官网账号或密码不正确。");
  if (text.contains(QStringLiteral("503")) || text.contains(QStringLiteral("官网认证地址未配置"))) {
    return QStringLiteral("官网认证服务尚未配置，请检查本地 config.yaml 的 official_auth。");
  }
  return text;
}

QString loginRecordPath() { return services::LoginRecordStore::defaultPath(); }

WelcomeScreen::WelcomeScreen(core::AppProviders& providers, Go go, QWidget* parent)
    : QWidget(parent), providers_(providers), go_(std::move(go)) {
  setObjectName(QStringLiteral("WelcomeScreen"));
  const core::AppTheme theme = core::AppTheme::dark();
  backdrop_ = new welcome::Backdrop(this);

  // The card's contents, top to bottom.
  card_ = new welcome::LoginCard(backdrop_);
  auto* form = new QVBoxLayout(card_);
  form->setContentsMargins(30, 30, 30, 26);
  form->setSpacing(14);
  form->addWidget(label(QStringLiteral("账号登录"), core::appFont(24, 700), core::AppColors::primaryText));
  auto* lead = label(QStringLiteral("使用官网账号进入本地端；没有订阅也可登录，模型 token 在设置中配置。"),
                     theme.text.bodyMedium, core::AppColors::secondaryText);
  lead->setWordWrap(true);
  form->addWidget(lead);
  auto field = [&](const QString& caption, QLineEdit* edit, const QString& icon) {
    form->addSpacing(2);
    QLabel* captionLabel = label(caption, core::appFont(13, 600), core::AppColors::secondaryText);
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
  rememberLayout->addWidget(
      label(QStringLiteral("保存登录记录（账号和密码）"), theme.text.bodyMedium, core::AppColors::secondaryText), 1);
  connect(rememberBox_, &QCheckBox::clicked, this, [this](bool checked) { setRememberLogin(checked); });
  remember->onTap = [this] { setRememberLogin(!rememberLogin_); };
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
  connect(retry_, &QPushButton::clicked, this, &WelcomeScreen::retryBackend);
  noticeRow->addWidget(retry_);
  form->addWidget(notice_);

  button_ = new welcome::PremiumLoginButton;
  form->addSpacing(4);
  form->addWidget(button_);
  auto* foot = label(QStringLiteral("注册、续费和套餐变更仍在官网完成，本地端只同步账号、订阅和工作区数据。"),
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

  ambient_ = new QVariantAnimation(this);
  ambient_->setDuration(16000);
  ambient_->setStartValue(0.0);
  ambient_->setEndValue(1.0);
  ambient_->setLoopCount(-1);
  connect(ambient_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { onAmbient(v.toReal()); });
  entry_ = new QVariantAnimation(this);
  entry_->setDuration(1100);
  entry_->setStartValue(0.0);
  entry_->setEndValue(1.0);
  connect(entry_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { onEntry(v.toReal()); });
  ambient_->start();
  entry_->start();

  providers_.watch(providers::backendRuntimeProvider, this, [this] {
    if (core::isAttached(this)) refresh();
  });
  applyLayout();
  refresh();
  loadLoginRecord();
}

void WelcomeScreen::freezeAnimations() {
  ambient_->stop();
  entry_->stop();
  onAmbient(0);
  onEntry(1);
}

void WelcomeScreen::onAmbient(qreal v) {
  backdrop_->setValue(v);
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

bool WelcomeScreen::serviceUnavailable() const {
  const services::BackendRuntimeState& s = providers_.read(providers::backendRuntimeProvider).state();
  return s.hasAttempted && !s.isReady;
}

void WelcomeScreen::refresh() {
  const bool unavailable = serviceUnavailable();
  error_->setVisible(errorText_.has_value());
  error_->setText(errorText_.value_or(QString()));
  notice_->setVisible(unavailable);
  retry_->setText(retryingBackend_ ? QStringLiteral("重试中") : QStringLiteral("重试"));
  retry_->setEnabled(!retryingBackend_);
  rememberBox_->setChecked(rememberLogin_);
  const bool enabled = !submitting_ && !unavailable;
  button_->set(enabled ? std::function<void()>([this] { submit(); }) : std::function<void()>(), submitting_,
               backdrop_->value());
}

void WelcomeScreen::loadLoginRecord() {
  const std::optional<services::LoginRecord> record = services::LoginRecordStore().read();
  if (!record) {
    recordLoaded_ = true;
    return;
  }
  platform::CredentialStore& store = providers_.read(providers::credentialStoreProvider);
  const bool remember = record->remember;
  const std::optional<QString> legacy = record->legacyPassword;
  if (remember && legacy && !legacy->isEmpty() && store.available()) store.write(record->account, *legacy);
  auto fill = [this, remember, hasRememberKey = record->hasRememberKey, account = record->account](const QString& password) {
    if (!core::isAttached(this)) return;
    rememberLogin_ = remember || !hasRememberKey;
    if (remember) {
      if (!account.isEmpty()) email_->setText(account);
      if (!password.isEmpty()) password_->setText(password);
    }
    recordLoaded_ = true;
    refresh();
  };
  if (legacy || !remember) return fill(legacy.value_or(QString()));
  store.read(record->account).then(core::Guard(this), [fill](const platform::CredentialRead::Outcome& r) {
    fill(r && *r ? **r : QString());
  });
}

void WelcomeScreen::saveLoginRecord(const QString& account, const QString& password, std::function<void()> done) {
  platform::CredentialStore& store = providers_.read(providers::credentialStoreProvider);
  const services::LoginRecordStore record;
  if (!rememberLogin_) {
    record.remove();
    store.remove().then([done](const auto&) { done(); });
    return;
  }
  // Without a secure store the record keeps the account only.
  record.save(account);
  if (!store.available()) return done();
  store.write(account, password).then([done](const auto&) { done(); });
}

void WelcomeScreen::setRememberLogin(bool remember) {
  rememberLogin_ = remember;
  refresh();
  if (!remember) saveLoginRecord(QString(), QString(), [] {});
}

void WelcomeScreen::submit() {
  const services::BackendRuntimeState& runtime = providers_.read(providers::backendRuntimeProvider).state();
  // Only a server that the start-up adopted or started gets the password.
  if (!runtime.isReady) {
    errorText_ = QStringLiteral("本地服务尚未启动，请稍后重试。");
    return refresh();
  }
  if (submitting_) return;
  const QString account = email_->text().trimmed();
  const QString password = password_->text();
  if (account.isEmpty() || password.isEmpty()) {
    errorText_ = QStringLiteral("请输入官网账号和密码。");
    return refresh();
  }
  submitting_ = true;
  errorText_.reset();
  refresh();
  core::AppProviders* container = &providers_;
  providers_.read(providers::sessionRestoreServiceProvider)
      .signIn(account, password)
      .then(core::Guard(this), [this, container, account, password](const auto& session) {
        if (!session) return finishSubmit(friendlySignInError(session.error()));
        saveLoginRecord(account, password, [this, container, s = *session] {
          if (!core::isAttached(this)) return;
          container->read(providers::sessionRestoreServiceProvider).enter(s);
          if (core::isAttached(this)) go_(QStringLiteral("/social-ops"));
          finishSubmit(std::nullopt);
        });
      });
}

void WelcomeScreen::finishSubmit(const std::optional<QString>& error) {
  if (!core::isAttached(this)) return;
  if (error) errorText_ = error;
  submitting_ = false;
  refresh();
}

void WelcomeScreen::retryBackend() {
  if (retryingBackend_) return;
  retryingBackend_ = true;
  refresh();
  providers_.read(providers::backendRuntimeProvider).initialize().then(core::Guard(this), [this](const auto&) {
    retryingBackend_ = false;
    refresh();
  });
}

}  // namespace orbilune::app::screens
