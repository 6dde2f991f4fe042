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
#include "app/screens/shell_workspace_status.h"
#include "app/widgets/accessible_control.h"
#include "app/widgets/icons.h"

namespace orbilune::app::screens {

namespace {


QColor withAlpha(QColor c, qreal a) {
  c.setAlphaF(a);
  return c;
}

QString plain(const char* text) { return QString::fromUtf8(text); }

}  // namespace

ConnectorGapStep connectorGapStep(const ShellConnectorGap& g) {
  if (!g.hasContentEvidence) return {plain("下一步补内容证据"), "/content-assets", plain("去导出内容证据")};
  if (!g.hasReviewEvidence) return {plain("下一步补审核证据"), "/leads", plain("去导出审核证据")};
  if (!g.hasSopEvidence) return {plain("下一步补 SOP 证据"), "/playbooks", plain("去导出 SOP 证据")};
  if (!g.hasReportEvidence) return {plain("下一步补交付报告"), "/delivery-report", plain("去导出交付报告")};
  if (g.indexReadable && g.hasRecentExport && !g.exportDirectoryReady) {
    return {plain("下一步核对交付目录"), "/settings", plain("去核对导出目录")};
  }
  if (g.indexReadable && !g.hasRecentExport) return {plain("下一步补回查记录"), "/content-assets", plain("去执行内容导出")};
  if (g.hasRecentExport && !g.indexReadable) return {plain("下一步补索引证据"), "/connector", plain("去检查索引文件")};
  if (g.exportDirectoryReady && !g.indexReadable && !g.hasRecentExport) {
    return {plain("下一步做首次导出"), "/content-assets", plain("去做首次导出")};
  }
  if (g.exportDirectoryReady && g.indexReadable && g.hasRecentExport && !g.qualityReady) {
    return {plain("下一步复核文件质量"), "/connector", plain("去复核文件质量")};
  }
  return {plain("下一步做本地交付复核"), "/connector", plain("去做本地交付复核")};
}

std::vector<NotificationItem> buildNotifications(const services::AuthState& auth, const ShellWorkspaceStatus* status) {
  if (!auth.hasWorkspace()) {
    return {{plain("还没有可用工作区"), plain("请先完成登录或创建工作区，否则品牌、内容和审核链路无法成立。"), "/welcome",
             "domain", core::AppColors::warningAmber, plain("去登录"), 0}};
  }
  // While the status loads or after it failed, everything counts as not there.
  const ShellWorkspaceStatus none;
  const ShellWorkspaceStatus& s = status ? *status : none;
  const ShellConnectorGap gap = ShellConnectorGap::of(status);
  const ConnectorGapStep step = connectorGapStep(gap);
  const QString workspace = auth.workspace->name;
  const bool assetsReady = s.loadedContentAssetCount >= 1 && s.loadedContentAssetCount == s.completeContentAssetCount;

  std::vector<NotificationItem> items;
  auto add = [&items](QString title, QString body, const char* route, const char* icon, const QColor& color,
                      QString action, int priority) {
    items.push_back({std::move(title), std::move(body), QString::fromLatin1(route), QString::fromLatin1(icon), color,
                     std::move(action), priority});
  };

  // The one next step.
  if (!s.modelReady) {
    add(plain("下一步先补模型中台"),
        plain("请到订阅与额度页补齐 provider、Base URL、默认模型和 API Key，避免内容生成和发布审核中断。"), "/billing",
        "hub", core::AppColors::primaryBlue, plain("去配置模型中台"), 0);
  } else if (s.brandCount == 0) {
    add(plain("下一步先创建品牌"),
        plain("先把账号定位、受众和平台沉淀下来，后面的内容计划、内容生成和发布审核才有业务锚点。"), "/brands",
        "storefront", core::AppColors::primaryBlue, plain("去创建品牌"), 0);
  } else if (s.contentPlanCount == 0) {
    add(plain("下一步去做内容计划"), plain("围绕现有品牌安排选题、平台和排期，把今天要推进的内容生产节奏先定下来。"),
        "/content-plans", "edit_calendar", core::AppColors::accentViolet, plain("去做内容计划"), 0);
  } else if (s.contentAssetCount == 0) {
    add(plain("下一步去生成内容"), plain("先生成至少一篇内容资产，后面才能进入本地导出、Connector 复核和发布审核。"),
        "/content-assets", "auto_fix_high", core::AppColors::warningAmber, plain("去生成内容"), 0);
  } else if (!assetsReady) {
    add(s.contentAssetReadinessLabel(), s.contentAssetReadinessDescription(), "/content-assets", "article", core::AppColors::warningAmber,
        plain("补齐内容资产"), 0);
  } else if (s.leadCount == 0) {
    add(plain("下一步去审核待发布内容"),
        plain("把待发布内容沉淀成审核记录，补齐从内容到发布复核的闭环，形成可回查的发布证据。"), "/leads",
        "rate_review", core::AppColors::readyGreen, plain("去审核内容"), 0);
  } else if (!s.leadDeliveryReady) {
    add(s.leadReadinessLabel(), s.leadReadinessDescription(), "/leads", "rate_review", core::AppColors::warningAmber, plain("补齐发布审核"), 0);
  } else if (!s.playbookReady()) {
    add(s.playbookReadinessLabel(), s.playbookReadinessDescription(), "/playbooks", "route", core::AppColors::primaryBlue,
        plain("去做运营 SOP"), 0);
  } else if (gap.isReady()) {
    add(plain("本地交付证据可回查"),
        plain("Connector 的导出目录、索引证据、回查记录和最近") + s.connectorLatestExportTypeLabel() +
            plain("文件质量都已就绪，") + s.connectorQualityEvidenceLabel() +
            plain("。下一步去整理交付报告，并按这套路径做交付回查。"),
        "/delivery-report", "verified", core::AppColors::accentViolet, plain("去整理交付报告"), 0);
  } else {
    items.push_back({step.title, gap.description(workspace), step.route, "usb", core::AppColors::readyGreen, step.action, 0});
  }

  // Follow-ups, each on its own condition.
  if (gap.isReady()) {
    add(plain("最近") + s.connectorLatestExportTypeLabel() + plain("导出可回查"),
        s.connectorQualityEvidenceLabel() +
            plain("。交付时可以从 Connector 页面打开最近文件、索引文件和导出目录，复核本地证据链。"),
        "/connector", "checklist", core::AppColors::accentViolet, plain("查看最近导出"), 1);
  }
  if (s.modelReady && !s.playbookReady() && s.contentAssetCount > 0) {
    add(s.playbookReadinessLabel(), plain("把 SOP 跑出一次执行记录，才能把运营流程变成可复用交付动作。"),
        "/playbooks", "route", core::AppColors::primaryBlue, plain("去执行 SOP"), 1);
  }
  if (s.modelReady && !s.leadDeliveryReady && s.leadCount > 0) {
    add(plain("发布审核待补齐"), plain("部分待发布内容还需要补齐来源内容、发布上下文、审核备注或复核时间。"), "/leads",
        "rate_review", core::AppColors::warningAmber, plain("补齐发布审核"), 1);
  }
  if (s.modelReady && !gap.isReady()) {
    items.push_back({step.title, gap.secondaryDescription(workspace), step.route, "usb", core::AppColors::readyGreen, step.action, 1});
  }
  if (s.modelReady && s.contentPlanCount > 0 && s.contentAssetCount == 0) {
    add(plain("内容计划还没有变成交付资产"),
        plain("已有内容计划，但还缺可导出、可复核的内容资产。先把计划生成成草稿，后面才能进入 Connector 本地交付。"),
        "/content-assets", "auto_fix_high", core::AppColors::warningAmber, plain("去生成内容资产"), 1);
  }
  if (s.modelReady && s.contentAssetCount > 0 && !assetsReady) {
    add(s.contentAssetReadinessLabel(), s.contentAssetReadinessDescription(), "/content-assets", "article", core::AppColors::warningAmber,
        plain("补齐内容资产"), 1);
  }
  if (s.modelReady && s.contentAssetCount > 0 && s.leadCount == 0) {
    add(plain("内容已生成，别停在发布前"),
        plain("既然已经有内容资产，就继续做待发布审核，不然这套系统只能停留在内容生产侧。"), "/leads", "rate_review",
        core::AppColors::readyGreen, plain("去审核内容"), 1);
  }

  // Information, always.
  add(plain("交付报告已可用"),
      plain("现在可以从交付页一次性查看业务闭环、本地交付证据和模型中台状态，用于客户交接与月度复盘。"),
      "/delivery-report", "assignment_turned_in", core::AppColors::readyGreen, plain("查看交付报表"), 2);
  add(plain("搜索已可用"),
      plain("现在可以从顶部直接搜索品牌、内容计划、内容资产、审核项和 Agent，也可以把它当成快速入口去判断下一步该推进哪里。"),
      "/dashboard", "search", core::AppColors::accentViolet, plain("回到总览"), 2);

  std::stable_sort(items.begin(), items.end(),
                   [](const NotificationItem& a, const NotificationItem& b) { return a.priority < b.priority; });
  return items;
}

QString avatarLetter(const QString& name) {
  if (name.isEmpty()) return QStringLiteral("V");
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
  const qsizetype end = graphemes.toNextBoundary();
  return name.left(end > 0 ? end : 1).toUpper();
}

namespace {

// One notice in the menu: a tinted icon square, the title on one line, the
// body in at most three and the action in the notice's colour. Painted,
// so no server text is ever read as markup.
class NoticeEntry : public QWidget {
 public:
  static constexpr int kWidth = 300;
  static constexpr int kPad = 10;
  static constexpr int kIcon = 32;

  NoticeEntry(NotificationItem item, std::function<void()> chosen)
      : item_(std::move(item)), chosen_(std::move(chosen)) {
    setObjectName(QStringLiteral("noticeEntry"));
    widgets::makeAccessible(this, widgets::ControlAccess{.press = [this] { if (chosen_) chosen_(); },
                                                         .name = [this] { return item_.title; }});
    setAccessibleDescription(item_.body);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setFixedWidth(kWidth);
    setFixedHeight(std::max(48, layoutHeight()));
  }

  const NotificationItem& item() const { return item_; }
  // The body as shown: its lines, the last cut with an ellipsis.
  QStringList bodyLines() const {
    QStringList lines;
    QTextLayout layout(item_.body, bodyFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(textWidth());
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
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && chosen_) chosen_();
  }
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
    p.fillPath(square, withAlpha(item_.color, 0.12));
    widgets::paintIcon(p, icon, item_.icon, item_.color, 18);

    qreal y = kPad;
    const QFontMetrics tm(titleFont());
    p.setFont(titleFont());
    p.setPen(core::AppColors::primaryText);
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
  static int textLeft() { return kPad + kIcon + 12; }
  static int textWidth() { return kWidth - textLeft() - kPad; }
  int layoutHeight() const {
    return kPad + QFontMetrics(titleFont()).height() + 2 +
           static_cast<int>(bodyLines().size()) * QFontMetrics(bodyFont()).height() + 4 +
           QFontMetrics(actionFont()).height() + kPad;
  }

  NotificationItem item_;
  std::function<void()> chosen_;
  bool hovered_ = false;
};

QMenu* popupMenu(QWidget* owner) {
  auto* menu = new QMenu(owner);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  return menu;
}

// Below the button, its right edge on the button's.
void placeMenu(QMenu* menu, QWidget* button) {
  const QSize size = menu->sizeHint();
  menu->popup(button->mapToGlobal(QPoint(button->width() - size.width(), button->height() + 6)));
}

}  // namespace

NotificationButton::NotificationButton(core::AppProviders& providers, std::function<void(const QString&)> go,
                                       QWidget* parent)
    : QWidget(parent), providers_(providers), go_(std::move(go)) {
  setObjectName(QStringLiteral("notificationButton"));
  setFixedSize(36, 36);
  setCursor(Qt::PointingHandCursor);
  setToolTip(QStringLiteral("通知中心"));
  widgets::makeAccessible(this, widgets::ControlAccess{.press = [this] { openMenu(); }});
  providers_.watch(providers::authProvider, this, [this] { follow(); });
  providers_.watch(shellWorkspaceStatusProvider, this, [this] { follow(); });
  follow();
}

void NotificationButton::follow() {
  const services::AuthState auth = providers_.read(providers::authProvider).state();
  const ShellStatusValue& v = providers_.read(shellWorkspaceStatusProvider).state();
  items_ = buildNotifications(auth, v.hasValue() ? &v.value() : nullptr);
  update();
}

QString NotificationButton::badgeText() const {
  const auto next = std::count_if(items_.begin(), items_.end(), [](const auto& n) { return n.priority == 0; });
  if (next == 0) return {};
  return next >= 10 ? QStringLiteral("9+") : QString::number(next);
}

void NotificationButton::openMenu() {
  if (menu_) menu_->close();
  QMenu* menu = popupMenu(this);
  menu->setObjectName(QStringLiteral("noticesMenu"));
  for (const NotificationItem& item : items_) {
    auto* action = new QWidgetAction(menu);
    action->setText(item.title);
    const QString route = item.route;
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
  box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  p.fillPath(box, hovered_ ? core::AppColors::raisedSurface : core::AppColors::surface);
  p.setPen(QPen(core::AppColors::border, 1));
  p.drawPath(box);
  widgets::paintIcon(p, QRectF(rect()), QStringLiteral("notifications_none"),
                     hovered_ ? core::AppColors::primaryBlue : core::AppColors::secondaryText, 20);
  const QString badge = badgeText();
  if (badge.isEmpty()) return;
  const QFont font = core::appFont(9, 700);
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
    : QWidget(parent), providers_(providers), go_(std::move(go)) {
  setObjectName(QStringLiteral("userAvatar"));
  setFixedSize(36, 36);
  setCursor(Qt::PointingHandCursor);
  setToolTip(QStringLiteral("账号"));
  widgets::makeAccessible(this, widgets::ControlAccess{.press = [this] { openMenu(); }});
  providers_.watch(providers::authProvider, this, [this] { follow(); });
  follow();
}

void UserAvatar::follow() {
  const services::AuthState auth = providers_.read(providers::authProvider).state();
  letter_ = avatarLetter(auth.user ? auth.user->name : QString());
  update();
}

void UserAvatar::openMenu() {
  if (menu_) menu_->close();
  const services::AuthState auth = providers_.read(providers::authProvider).state();
  QMenu* menu = popupMenu(this);
  menu->setObjectName(QStringLiteral("accountMenu"));

  // The header: who is signed in, never chosen. Server texts stay plain.
  auto* header = new QWidget;
  header->setObjectName(QStringLiteral("accountHeader"));
  auto* column = new QVBoxLayout(header);
  column->setContentsMargins(14, 10, 14, 8);
  column->setSpacing(2);
  auto line = [column](const char* name, const QString& text, const QFont& font, const QColor& color) {
    auto* label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name()));
    column->addWidget(label);
  };
  const QString name = auth.user ? auth.user->name : QString();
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

void UserAvatar::signOut() {
  QPointer<UserAvatar> self(this);
  core::AppProviders* providers = &providers_;
  auto go = go_;
  providers_.read(providers::saasServiceProvider).logout().then([self, providers, go](const auto&) {
    // A failed logout still signs out here.
    providers->read(providers::authProvider).clearToken();
    if (self) go(QStringLiteral("/welcome"));
  });
}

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
  box.addRoundedRect(QRectF(rect()), 10, 10);
  p.fillPath(box, fill);
  p.setFont(core::appFont(15, 700));
  p.setPen(core::AppColors::white);
  p.drawText(QRectF(rect()), Qt::AlignCenter, letter_);
}

}  // namespace orbilune::app::screens
