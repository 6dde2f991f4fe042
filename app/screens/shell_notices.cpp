/*
 * Draws the notices button and the user avatar of the top bar and builds the popup menu that each
 * opens. Both widgets create their own ShellTopBarController as a child and repaint on its changed
 * signal; badge, letter and menu texts are read from the controller when painted or opened, not
 * kept in the widget. A menu is built anew at each opening, so one that is already open doesn't
 * follow later changes. Choosing a notice closes the menu and hands the route to go_, while
 * signing out runs through the controller, whose signedOut signal leads to "/welcome".
 */
#include "app/screens/shell_notices.h"

#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>

#include "app/core/app_theme.h"
#include "app/providers/app_providers.h"
#include "app/services/auth_notifier.h"
#include "app/screens/shell_workspace_status.h"
#include "app/widgets/accessible_control.h"
#include "app/widgets/icons.h"

namespace orbilune::app::screens {

namespace {

// Works on a copy, so the caller's colour keeps its own alpha; a runs from 0 (clear) to 1 (solid).
QColor noticeAlpha(QColor c, qreal a) {
  c.setAlphaF(a);
  return c;
}

}  // namespace

namespace {

// One notice in the menu: a tinted icon square, the title on one line, the
// body in at most three and the action in the notice's colour. Painted,
// so no server text is ever read as markup.
class NoticeEntry : public QWidget {
 public:
  static constexpr int kWidth = 300;
  static constexpr int kPad = 10;
  static constexpr int kIcon = 32;

  // item_ has to be set before the body runs, since layoutHeight() measures its text there. The
  // item doesn't change afterwards, which is why the height can be fixed once.
  NoticeEntry(NotificationItem item, std::function<void()> chosen)
      : item_(std::move(item)), chosen_(std::move(chosen)) {
    setObjectName(QStringLiteral("noticeEntry"));
    // Keyboard and assistive presses take the same path as the mouse: chosen_, skipped when it is
    // empty.
    widgets::makeAccessible(this, widgets::ControlAccess{.press = [this] { if (chosen_) chosen_(); },
                                                         .name = [this] { return item_.title; }});
    // The whole body goes here, also the part that painting cuts off after the third line.
    setAccessibleDescription(item_.body);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setFixedWidth(kWidth);
    // At least 48 px, because the icon square ends at 10 + 32 = 42 and must fit beside a short
    // text too.
    setFixedHeight(std::max(48, layoutHeight()));
  }

  const NotificationItem& item() const { return item_; }
  // The body as shown: its lines, the last cut with an ellipsis.
  QStringList bodyLines() const {
    // Lays the body out with the font and width that paintEvent uses, so the count of lines
    // measured for the height equals the count painted.
    QStringList lines;
    QTextLayout layout(item_.body, bodyFont());
    QTextOption option;
    // Breaks at words where possible and inside a word where not, so a long run without spaces
    // can't stick out on the right.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      // The width decides how much text the line takes, so it must be set before textStart() and
      // textLength() are read.
      line.setLineWidth(textWidth());
      // Two lines are stored, so this is the third and last. It gets the whole rest of the body,
      // not just its own share, and elidedText adds the ellipsis only if that rest is wider than
      // the column.
      if (lines.size() == 2) {
        const QString rest = item_.body.mid(line.textStart());
        lines << QFontMetrics(bodyFont()).elidedText(rest, Qt::ElideRight, textWidth());
        break;
      }
      lines << item_.body.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return lines;
  }

 protected:
  void enterEvent(QEnterEvent*) override {
    hovered_ = true;
    update();
  }
  void leaveEvent(QEvent*) override {
    hovered_ = false;
    update();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Counts on release and inside the entry, so a press dragged off it and let go chooses
    // nothing.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && chosen_) chosen_();
  }
  // The steps of y here are the terms summed in layoutHeight(); a changed gap or font has to be
  // changed in both, or the action line is cut off or leaves a blank strip.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hovered_) {
      QPainterPath bg;
      bg.addRoundedRect(QRectF(rect()).adjusted(2, 1, -2, -1), 8, 8);
      p.fillPath(bg, core::AppColors::raisedSurface);
    }
    QPainterPath square;
    const QRectF icon(kPad, kPad, kIcon, kIcon);
    square.addRoundedRect(icon, 8, 8);
    p.fillPath(square, noticeAlpha(item_.color, 0.12));
    widgets::paintIcon(p, icon, item_.icon, item_.color, 18);

    qreal y = kPad;
    const QFontMetrics tm(titleFont());
    p.setFont(titleFont());
    p.setPen(core::AppColors::primaryText);
    // drawText with a point takes the baseline, not the top, hence the ascent added to y here and
    // for the lines below.
    p.drawText(QPointF(textLeft(), y + tm.ascent()), tm.elidedText(item_.title, Qt::ElideRight, textWidth()));
    y += tm.height() + 2;
    const QFontMetrics bm(bodyFont());
    p.setFont(bodyFont());
    p.setPen(core::AppColors::secondaryText);
    for (const QString& line : bodyLines()) {
      p.drawText(QPointF(textLeft(), y + bm.ascent()), line);
      y += bm.height();
    }
    y += 4;
    p.setFont(actionFont());
    p.setPen(item_.color);
    p.drawText(QPointF(textLeft(), y + QFontMetrics(actionFont()).ascent()), item_.actionLabel);
  }

 private:
  static QFont titleFont() { return core::appFont(13, 600); }
  static QFont bodyFont() { return core::appFont(12); }
  static QFont actionFont() { return core::appFont(12, 600); }
  // Text starts right of the icon: 10 + 32 + 12 = 54. The column is then 300 - 54 - 10 = 236 px
  // wide.
  static int textLeft() { return kPad + kIcon + 12; }
  static int textWidth() { return kWidth - textLeft() - kPad; }
  // Padding, title, gap of 2, body lines, gap of 4, action, padding. With line heights of 18, 16
  // and 16 and a body of three lines that is 10 + 18 + 2 + 48 + 4 + 16 + 10 = 108.
  int layoutHeight() const {
    return kPad + QFontMetrics(titleFont()).height() + 2 +
           static_cast<int>(bodyLines().size()) * QFontMetrics(bodyFont()).height() + 4 +
           QFontMetrics(actionFont()).height() + kPad;
  }

  NotificationItem item_;
  std::function<void()> chosen_;
  bool hovered_ = false;
};

// The menu deletes itself once closed, so callers keep it in a QPointer, which turns null by
// itself; a plain pointer would dangle.
QMenu* popupMenu(QWidget* owner) {
  auto* menu = new QMenu(owner);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  return menu;
}

// Below the button, its right edge on the button's.
void placeMenu(QMenu* menu, QWidget* button) {
  // The size depends on the entries, so this has to run after the last one was added.
  const QSize size = menu->sizeHint();
  // The x offset is negative for a menu wider than the button: 36 - 300 = -264 puts both right
  // edges in line. popup() returns at once, without waiting for a choice.
  menu->popup(button->mapToGlobal(QPoint(button->width() - size.width(), button->height() + 6)));
}

}  // namespace

// The controller is a child of this widget and goes with it, while the status it reads comes from
// the provider shared with the avatar.
NotificationButton::NotificationButton(core::AppProviders& providers, std::function<void(const QString&)> go,
                                       QWidget* parent)
    : QWidget(parent),
      controller_(new ShellTopBarController(providers.read(providers::authProvider),
                                            providers.read(shellWorkspaceStatusProvider),
                                            providers.read(providers::saasServiceProvider), this)),
      go_(std::move(go)) {
  setObjectName(QStringLiteral("notificationButton"));
  setFixedSize(36, 36);
  setCursor(Qt::PointingHandCursor);
  setToolTip(QStringLiteral("通知中心"));
  widgets::makeAccessible(this, widgets::ControlAccess{.press = [this] { openMenu(); }});
  connect(controller_, &ShellTopBarController::changed, this, qOverload<>(&QWidget::update));
}

QString NotificationButton::badgeText() const { return controller_->badgeText(); }

void NotificationButton::openMenu() {
  // A second press replaces an open menu instead of stacking another on it; menu_ is null if the
  // last one has gone.
  if (menu_) menu_->close();
  QMenu* menu = popupMenu(this);
  menu->setObjectName(QStringLiteral("noticesMenu"));
  for (const NotificationItem& item : notifications()) {
    auto* action = new QWidgetAction(menu);
    action->setText(item.title);
    // item refers into the controller's state, which may be replaced while the menu is open, so
    // the closure keeps its own copy of the route.
    const QString route = item.route;
    // The action owns the entry and the menu owns the action, so they go together. close() deletes
    // the menu later, from the event loop, so the entry and this closure still exist when go_ is
    // reached.
    action->setDefaultWidget(new NoticeEntry(item, [this, menu, route] {
      menu->close();
      go_(route);
    }));
    menu->addAction(action);
  }
  menu_ = menu;
  placeMenu(menu, this);
}

void NotificationButton::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) openMenu();
}

void NotificationButton::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}

void NotificationButton::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}

void NotificationButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath box;
  // Inset by half a pixel, since the 1 px pen is centred on the outline and would lose its outer
  // half at the widget's edge.
  box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  p.fillPath(box, hovered_ ? core::AppColors::raisedSurface : core::AppColors::surface);
  p.setPen(QPen(core::AppColors::border, 1));
  p.drawPath(box);
  widgets::paintIcon(p, QRectF(rect()), QStringLiteral("notifications_none"),
                     hovered_ ? core::AppColors::primaryBlue : core::AppColors::secondaryText, 20);
  const QString badge = badgeText();
  if (badge.isEmpty()) return;
  const QFont font = core::appFont(9, 700);
  // At least as wide as high. A digit 6 px wide gives max(15, 12) = 15, a circle; "9+" at 12 px
  // gives 18, a pill.
  const qreal side = std::max<qreal>(15, QFontMetrics(font).horizontalAdvance(badge) + 6);
  const QRectF dot(width() - side, 0, side, 15);
  QPainterPath pill;
  pill.addRoundedRect(dot, 7.5, 7.5);
  p.fillPath(pill, core::AppColors::errorRed);
  p.setFont(font);
  p.setPen(core::AppColors::white);
  p.drawText(dot, Qt::AlignCenter, badge);
}

UserAvatar::UserAvatar(core::AppProviders& providers, std::function<void(const QString&)> go, QWidget* parent)
    : QWidget(parent),
      controller_(new ShellTopBarController(providers.read(providers::authProvider),
                                            providers.read(shellWorkspaceStatusProvider),
                                            providers.read(providers::saasServiceProvider), this)),
      go_(std::move(go)) {
  setObjectName(QStringLiteral("userAvatar"));
  setFixedSize(36, 36);
  setCursor(Qt::PointingHandCursor);
  setToolTip(QStringLiteral("账号"));
  widgets::makeAccessible(this, widgets::ControlAccess{.press = [this] { openMenu(); }});
  connect(controller_, &ShellTopBarController::changed, this, qOverload<>(&QWidget::update));
  // The route changes on the controller's signal, not on the press, so the sign-in state is
  // already cleared by then.
  connect(controller_, &ShellTopBarController::signedOut, this, [this] { go_(QStringLiteral("/welcome")); });
}

QString UserAvatar::letter() const { return controller_->state().avatarLetter; }

void UserAvatar::openMenu() {
  if (menu_) menu_->close();
  // Read while the menu is built; no closure keeps the reference.
  const services::AuthState& auth = controller_->auth();
  QMenu* menu = popupMenu(this);
  menu->setObjectName(QStringLiteral("accountMenu"));

  // The header: who is signed in, never chosen. Server texts stay plain.
  auto* header = new QWidget;
  header->setObjectName(QStringLiteral("accountHeader"));
  auto* column = new QVBoxLayout(header);
  column->setContentsMargins(14, 10, 14, 8);
  column->setSpacing(2);
  // Adds one row to the header. QLabel by default guesses whether a text is rich, so a name that
  // looks like HTML would be rendered; PlainText prevents that.
  auto line = [column](const char* name, const QString& text, const QFont& font, const QColor& color) {
    auto* label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name()));
    column->addWidget(label);
  };
  const QString name = auth.user ? auth.user->name : QString();
  // This row is present even without a user or a name; the e-mail and workspace rows below are
  // left out when empty.
  line("accountName", name.isEmpty() ? QStringLiteral("当前账号") : name, core::appFont(14, 700),
       core::AppColors::primaryText);
  if (auth.user && !auth.user->email.isEmpty()) {
    line("accountEmail", auth.user->email, core::appFont(12), core::AppColors::secondaryText);
  }
  if (auth.workspace && !auth.workspace->name.isEmpty()) {
    line("accountWorkspace", auth.workspace->name, core::appFont(12), core::AppColors::primaryBlue);
  }
  auto* headerAction = new QWidgetAction(menu);
  headerAction->setDefaultWidget(header);
  // Disabled, so neither the mouse nor the arrow keys can trigger the header.
  headerAction->setEnabled(false);
  menu->addAction(headerAction);
  menu->addSeparator();
  QAction* logout = menu->addAction(widgets::makeIcon(QStringLiteral("logout"), core::AppColors::secondaryText, 18),
                                    QStringLiteral("退出登录"));
  logout->setData(QStringLiteral("logout"));
  connect(logout, &QAction::triggered, this, [this] { signOut(); });
  menu_ = menu;
  placeMenu(menu, this);
}

void UserAvatar::signOut() { controller_->signOut(); }

void UserAvatar::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) openMenu();
}

void UserAvatar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient fill(0, 0, width(), height());
  fill.setColorAt(0, core::AppColors::primaryBlue);
  fill.setColorAt(1, core::AppColors::deepBlue);
  QPainterPath box;
  // No half-pixel inset as on the notices button, since there is no outline to keep inside.
  box.addRoundedRect(QRectF(rect()), 10, 10);
  p.fillPath(box, fill);
  p.setFont(core::appFont(15, 700));
  p.setPen(core::AppColors::white);
  p.drawText(QRectF(rect()), Qt::AlignCenter, letter());
}

}  // namespace orbilune::app::screens
