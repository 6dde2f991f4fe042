/*
 * Runs the search box that finds navigation actions and workspace records, previews a few hits
 * while the user types and opens a full result sheet on Enter. QuickSearch reads the field and
 * calls searchWorkspace, which fetches four lists and hands them to buildSearchHits. The hits go
 * to a SearchPreviewPanel or a SearchResultsSheet; each keeps them in a QuickSearchHitModel that
 * HitDelegate draws. Both are children of the window, not of the box, so they can reach beyond it.
 * A chosen hit ends in go_ with its route.
 */
#include "app/screens/quick_search.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <array>
#include <optional>

#include "app/core/app_theme.h"
#include "app/models/brand_item.h"
#include "app/models/content_asset_item.h"
#include "app/models/content_plan_item.h"
#include "app/models/lead_item.h"
#include "app/providers/app_providers.h"
#include "app/widgets/box_shadow_effect.h"
#include "app/widgets/icons.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/zo_loading.h"

namespace orbilune::app::screens {

namespace {


// This cap applies after all groups of hits are joined; the preview then takes its first few from
// the capped list.
constexpr int kMaxHits = 12;
constexpr int kPreviewHits = 5;
constexpr int kPanelWidth = 360;
constexpr int kPanelMaxHeight = 420;

QColor withAlpha(QColor c, qreal a) {
  c.setAlphaF(a);
  return c;
}

// The texts of the table below are UTF-8 char literals and would be garbled by the Latin-1
// conversion used for the ASCII routes and icon names.
QString u(const char* text) { return QString::fromUtf8(text); }

// One fixed navigation action. A query is matched against the keywords alone; title and subtitle
// are only shown.
struct Shortcut {
  std::vector<const char*> keywords;
  const char* title;
  const char* subtitle;
  const char* route;
  const char* icon;
  QColor color;
  const char* action;
};

// Built on the first call and shared afterwards. The order of the entries is the order of their
// hits. A keyword may serve several entries: "复核" brings up both the review page and the connector
// page.
const std::vector<Shortcut>& shortcuts() {
  static const std::vector<Shortcut> table{
      {{"创建品牌", "新建品牌", "品牌", "做品牌", "品牌工作台"}, "去创建品牌",
       "直接进入品牌工作台，先补齐账号定位、受众和平台。", "/brands", "storefront", core::AppColors::primaryBlue, "立即创建品牌"},
      {{"安排内容", "内容计划", "选题", "排期", "做内容计划"}, "去做内容计划",
       "直接进入内容计划页，安排选题、排期和当天要推进的话题。", "/content-plans", "edit_calendar", core::AppColors::accentViolet,
       "立即安排内容"},
      {{"生成内容", "内容资产", "草稿", "导出内容", "写内容"}, "去生成内容",
       "直接进入内容资产页，生成草稿、封面文案和导出内容。", "/content-assets", "auto_fix_high", core::AppColors::warningAmber,
       "立即生成内容"},
      {{"审核", "待发布", "内容审核", "发布审核", "复核"}, "去审核待发布内容",
       "直接进入内容审核台，复核来源、渠道、风险备注和复核时间。", "/leads", "rate_review", core::AppColors::readyGreen, "立即审核内容"},
      {{"agent", "智能体", "技能", "灵魂", "人格"}, "去配置 Agent", "管理 Agent、绑定技能，并选择灵魂人格或维护人格提示词。",
       "/agents", "smart_toy", core::AppColors::primaryBlue, "立即配置 Agent"},
      {{"模型中台", "模型配置", "订阅", "额度", "api key", "base url"}, "去配置模型中台",
       "直接进入订阅与额度页，补齐 provider、Base URL、默认模型和 API Key。", "/billing", "hub", core::AppColors::primaryBlue,
       "立即配置模型"},
      {{"运营 SOP", "SOP", "剧本", "playbook", "自动化 SOP", "执行 SOP"}, "去执行运营 SOP",
       "沉淀客户交付 SOP，并让工作区模型按步骤输出执行结果。", "/playbooks", "route", core::AppColors::primaryBlue, "立即打开 SOP"},
      {{"交付报告", "客户交接", "交接报告", "交付复盘", "复盘", "可交付"}, "查看交付报告",
       "汇总业务闭环、本地证据和模型中台状态，作为客户交接与续费复盘入口。", "/delivery-report",
       "assignment_turned_in", core::AppColors::readyGreen, "立即查看交付报告"},
      {{"connector", "复核", "导出", "本地交付", "索引文件", "导出目录", "回查记录", "交付证据", "质量检查", "复核摘要",
        "正文长度"},
       "去复核本地交付证据", "直接进入 Connector 页面，检查交付目录、索引证据、回查记录、复核摘要和最近文件质量。",
       "/connector", "usb", core::AppColors::accentViolet, "立即查看 Connector"},
      {{"沙箱目录", "sandbox", "workspace_dir", "复制路径", "索引路径", "交付路径"}, "去核对交付路径来源",
       "直接进入设置页，核对 sandbox.workspace_dir、Connector 导出目录和 exports_index.json 路径。", "/settings",
       "folder_copy", core::AppColors::accentViolet, "立即核对路径"},
  };
  return table;
}

// A when it is not empty (untrimmed), else B.
QString orElse(const QString& a, const QString& b) { return a.isEmpty() ? b : a; }

}  // namespace

// Joins the hits in a fixed order, shortcuts, brands, plans, assets, leads, without any ranking. A
// text matches when it contains the query, ignoring case: "sop" finds the keyword "运营 SOP", but a
// query longer than a text never matches it. An empty query would match every entry and record, so
// the callers here pass trimmed, non-empty text.
std::vector<SearchHit> buildSearchHits(const QString& query, const std::vector<models::BrandItem>& brands,
                                       const std::vector<models::ContentPlanItem>& plans,
                                       const std::vector<models::ContentAssetItem>& assets,
                                       const std::vector<models::LeadItem>& leads) {
  const QString q = query.toLower();
  auto matches = [&q](const QString& text) { return text.toLower().contains(q); };
  auto matchesAny = [&matches](std::initializer_list<QString> texts) {
    return std::any_of(texts.begin(), texts.end(), matches);
  };

  std::vector<SearchHit> hits;
  for (const Shortcut& s : shortcuts()) {
    // One matching keyword is enough, and an entry gives a single hit however many of its keywords
    // match.
    const bool hit = std::any_of(s.keywords.begin(), s.keywords.end(), [&](const char* k) { return matches(u(k)); });
    if (hit) {
      hits.push_back({u(s.title), u(s.subtitle), QString::fromLatin1(s.route), QString::fromLatin1(s.icon), s.color,
                      u("动作导航"), u(s.action), true});
    }
  }
  for (const auto& b : brands) {
    if (!matchesAny({b.name, b.platform, b.positioning, b.audience})) continue;
    // Empty fields get a fixed text, so a brand found by its platform or audience still has a
    // title to show.
    hits.push_back({orElse(b.name, u("未命名品牌")), u("品牌 · ") + b.platform + u(" · ") + orElse(b.positioning, u("未填写定位")),
                    "/brands", "store", core::AppColors::primaryBlue, u("品牌"), u("查看品牌工作台"), false});
  }
  for (const auto& p : plans) {
    if (!matchesAny({p.title, p.platform, p.goal, p.contentType, p.status})) continue;
    // A plan without a goal shows its status in that place.
    hits.push_back({orElse(p.title, u("未命名计划")), u("内容计划 · ") + p.platform + u(" · ") + orElse(p.goal, p.status),
                    "/content-plans", "edit_calendar", core::AppColors::accentViolet, u("内容计划"), u("查看内容计划"), false});
  }
  for (const auto& a : assets) {
    if (!matchesAny({a.title, a.outline, a.coverText, a.tags, a.body, a.review, a.status})) continue;
    hits.push_back({orElse(a.title, u("未命名内容资产")),
                    u("内容资产 · ") + a.status + u(" · ") + orElse(a.tags, u("未填写标签")), "/content-assets", "article",
                    core::AppColors::warningAmber, u("内容资产"), u("查看内容资产"), false});
  }
  for (const auto& l : leads) {
    if (!matchesAny({l.nickname, l.channel, l.intentLevel, l.status, l.dealStage, l.contact, l.notes, l.offer,
                     l.lostReason})) {
      continue;
    }
    // An empty channel gives way to the status; the deal value closes the line as a number.
    hits.push_back({orElse(l.nickname, u("未命名审核项")),
                    u("审核 · ") + orElse(l.channel, l.status) + u(" · ") + l.intentLevel + u(" · ") +
                        QString::number(l.dealValue),
                    "/leads", "rate_review", core::AppColors::readyGreen, u("审核"), u("查看内容审核台"), false});
  }
  // Cuts from the end, so leads are lost first. The table has ten shortcuts, so at least two
  // places remain for records: 10 matching shortcuts and 8 brands end as 10 shortcuts and 2
  // brands.
  if (hits.size() > kMaxHits) hits.resize(kMaxHits);
  return hits;
}

// The swap must stand between the two reset calls: they make the views drop their old indexes, and
// makeHitList refits the list's height on modelReset.
void QuickSearchHitModel::setHits(std::vector<SearchHit> hits) {
  beginResetModel();
  hits_ = std::move(hits);
  endResetModel();
}

// The list is flat, so a valid parent, which would be one of its rows, has no children.
int QuickSearchHitModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(hits_.size());
}

// HitDelegate paints from hit() and not from these roles. The tooltip gives the whole subtitle,
// which painting may shorten.
QVariant QuickSearchHitModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const SearchHit& hit = hits_[static_cast<size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      return hit.title;
    case Qt::ToolTipRole:
      return hit.subtitle;
    default:
      return {};
  }
}

// Starts the four requests at once and answers a single time, after the last reply. One failed
// list fails the whole search, with the text of the first error to arrive. If brands fail and the
// rest succeed, left still runs from 4 down to 0 before the error is given.
core::Pending<std::vector<SearchHit>, QString> searchWorkspace(services::SaaSService& saas, const QString& query) {
  // The four lists together; the last to arrive answers.
  struct Gather {
    std::optional<std::vector<models::BrandItem>> brands;
    std::optional<std::vector<models::ContentPlanItem>> plans;
    std::optional<std::vector<models::ContentAssetItem>> assets;
    std::optional<std::vector<models::LeadItem>> leads;
    std::optional<QString> error;
    // Holds the full count before the first request starts, so a reply that came at once could not
    // finish the search early. It must match the number of requests made below.
    int left = 4;
    QString query;
    core::Completer<std::vector<SearchHit>, QString> done;

    void arrived() {
      if (--left > 0) return;
      // Tested first, because a failed list leaves its slot empty and the dereferences in the next
      // line need all four filled.
      if (error) return done.complete(std::unexpected(*error));
      done.complete(buildSearchHits(query, *brands, *plans, *assets, *leads));
    }
  };
  auto g = std::make_shared<Gather>();
  g->query = query;
  // Makes the reply handler for one list. slot is a reference into *g, and the captured g keeps
  // that object alive until the reply has been handled.
  auto take = [g](auto& slot) {
    return [g, &slot](const auto& r) {
      if (r) {
        slot = *r;
      } else if (!g->error) {
        g->error = r.error().text();
      }
      g->arrived();
    };
  };
  saas.listBrands().then(take(g->brands));
  saas.listContentPlans().then(take(g->plans));
  saas.listContentAssets().then(take(g->assets));
  saas.listLeads().then(take(g->leads));
  return g->done.pending();
}

namespace {

// Paints one hit of a QuickSearchHitModel: a preview row (the icon in the
// hit's colour, title over subtitle, the kind at the right end) or a
// results card (the icon on a tinted square, title, subtitle, the action
// in the hit's colour and a forward arrow). Painted, so no server text is
// ever read as markup.
class HitDelegate : public QStyledItemDelegate {
 public:
  enum class Look { row, card };
  HitDelegate(Look look, QObject* parent) : QStyledItemDelegate(parent), look_(look) {}

  // makeHitList computes the list's total height from these same numbers, and the item sizes from
  // sizeHint have to add up to it.
  static int itemHeight(Look look) { return look == Look::row ? 44 : 80; }
  static int gap(Look look) { return look == Look::row ? 8 : 10; }

  // The gap belongs to each item but the last. Three preview rows take 52 + 52 + 44 = 148, the
  // same as 3 * 44 + 2 * 8 in makeHitList.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool last = index.row() == index.model()->rowCount() - 1;
    return {option.rect.width(), itemHeight(look_) + (last ? 0 : gap(look_))};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The cast requires an index that comes straight from a QuickSearchHitModel; a proxy model in
    // between would break it.
    const SearchHit& hit = static_cast<const QuickSearchHitModel*>(index.model())->hit(index.row());
    const bool hovered = option.state & QStyle::State_MouseOver;
    QPainter& p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // From here on the item's top left corner is the origin. The height used for drawing leaves
    // out the gap, which stays unpainted. save and restore keep the shift, fonts and pens from
    // leaking into the next item.
    p.translate(option.rect.topLeft());
    const int width = option.rect.width();
    const int height = itemHeight(look_);
    if (look_ == Look::row) {
      paintRow(p, hit, hovered, width, height);
    } else {
      paintCard(p, hit, hovered, width, height);
    }
    p.restore();
  }

 private:
  static void paintRow(QPainter& p, const SearchHit& hit, bool hovered, int width, int height) {
    if (hovered) {
      QPainterPath bg;
      bg.addRoundedRect(QRectF(0, 0, width, height), 8, 8);
      p.fillPath(bg, core::AppColors::raisedSurface);
    }
    widgets::paintIcon(p, QRectF(6, 0, 24, height), hit.icon, hit.color, 20);
    // The kind label is never shortened, so it is measured first and the two texts get what it
    // leaves.
    const QFont kindFont = core::appFont(11, 600);
    const int kindWidth = QFontMetrics(kindFont).horizontalAdvance(hit.kindLabel);
    const int left = 40;
    // The label ends 8 px from the right edge, and another 8 px stay free before it. At a width of
    // 336 and a label of 44, the texts get 336 - 40 - 44 - 16 = 236 and end at 276, while the
    // label starts at 284.
    const int textWidth = width - left - kindWidth - 16;
    const QFont titleFont = core::appFont(13, 600);
    const QFont subFont = core::appFont(11);
    const QFontMetrics tm(titleFont), sm(subFont);
    // Centres the two lines and their 2 px gap as one block. drawText at a point takes the
    // baseline, hence the ascent added to each line's top.
    const int top = (height - tm.height() - sm.height() - 2) / 2;
    p.setFont(titleFont);
    p.setPen(core::AppColors::primaryText);
    p.drawText(QPointF(left, top + tm.ascent()), tm.elidedText(hit.title, Qt::ElideRight, textWidth));
    p.setFont(subFont);
    p.setPen(core::AppColors::secondaryText);
    p.drawText(QPointF(left, top + tm.height() + 2 + sm.ascent()), sm.elidedText(hit.subtitle, Qt::ElideRight, textWidth));
    p.setFont(kindFont);
    p.setPen(hit.color);
    p.drawText(QRectF(0, 0, width - 8, height), Qt::AlignRight | Qt::AlignVCenter, hit.kindLabel);
  }

  static void paintCard(QPainter& p, const SearchHit& hit, bool hovered, int width, int height) {
    QPainterPath box;
    // Half a pixel inwards puts the 1 px border on whole pixels and keeps it inside the item.
    box.addRoundedRect(QRectF(0, 0, width, height).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(box, hovered ? core::AppColors::raisedSurface : core::AppColors::background);
    p.setPen(QPen(hovered ? withAlpha(hit.color, 0.45) : core::AppColors::border, 1));
    p.drawPath(box);
    const QRectF icon(14, (height - 40) / 2.0, 40, 40);
    QPainterPath square;
    square.addRoundedRect(icon, 10, 10);
    p.fillPath(square, withAlpha(hit.color, 0.12));
    widgets::paintIcon(p, icon, hit.icon, hit.color, 22);
    // The icon's square ends at 54, which leaves 14 px before the text. The text stops 44 px from
    // the right edge, 4 px short of the arrow's area.
    const int left = 68;
    const int textWidth = width - left - 44;
    const QFont titleFont = core::appFont(14, 600);
    const QFont subFont = core::appFont(12);
    const QFont actionFont = core::appFont(12, 600);
    const QFontMetrics tm(titleFont), sm(subFont), am(actionFont);
    // Three lines and two gaps of 3 px, centred as a block; y then moves down line by line.
    int y = (height - tm.height() - sm.height() - am.height() - 6) / 2;
    p.setFont(titleFont);
    p.setPen(core::AppColors::primaryText);
    p.drawText(QPointF(left, y + tm.ascent()), tm.elidedText(hit.title, Qt::ElideRight, textWidth));
    y += tm.height() + 3;
    p.setFont(subFont);
    p.setPen(core::AppColors::secondaryText);
    p.drawText(QPointF(left, y + sm.ascent()), sm.elidedText(hit.subtitle, Qt::ElideRight, textWidth));
    y += sm.height() + 3;
    p.setFont(actionFont);
    p.setPen(hit.color);
    p.drawText(QPointF(left, y + am.ascent()), hit.actionLabel);
    widgets::paintIcon(p, QRectF(width - 40, 0, 28, height), QStringLiteral("arrow_forward_ios"),
                       core::AppColors::secondaryText, 16);
  }

  Look look_;
};

// A list of hits that never scrolls itself: it is as tall as its rows.
QListView* makeHitList(QuickSearchHitModel* model, HitDelegate::Look look, const char* name) {
  auto* view = new QListView;
  view->setObjectName(QString::fromLatin1(name));
  view->setModel(model);
  // The view owns the delegate as its parent. The model stays with the caller, since setModel does
  // not take ownership.
  view->setItemDelegate(new HitDelegate(look, view));
  view->setFrameShape(QFrame::NoFrame);
  view->setSelectionMode(QAbstractItemView::NoSelection);
  // A click on a row leaves the keyboard where it was, in the search field or on the sheet.
  view->setFocusPolicy(Qt::NoFocus);
  view->setMouseTracking(true);
  view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view->viewport()->setCursor(Qt::PointingHandCursor);
  view->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
  // Without scroll bars the height must fit the rows exactly: five preview rows need 5 * 44 + 4 *
  // 8 = 252. An empty model is handled apart, as n - 1 would count a negative gap.
  auto fit = [view, model, look] {
    const int n = model->rowCount();
    view->setFixedHeight(n == 0 ? 0
                                : n * HitDelegate::itemHeight(look) + (n - 1) * HitDelegate::gap(look));
  };
  QObject::connect(model, &QAbstractItemModel::modelReset, view, fit);
  // Covers rows already in the model; later changes arrive through modelReset.
  fit();
  return view;
}

// The format is fixed to plain text, because QLabel would otherwise guess and could show a typed
// query as rich text.
QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name()));
  return label;
}

}  // namespace

// Builds the header, the button to the full results, the empty notice and the row list; their
// content arrives with setHits. Either callback may be empty, in which case its clicks do nothing.
SearchPreviewPanel::SearchPreviewPanel(QWidget* parent, std::function<void()> viewAll,
                                       std::function<void(const SearchHit&)> choose)
    : QWidget(parent), viewAll_(std::move(viewAll)), choose_(std::move(choose)) {
  setObjectName(QStringLiteral("searchPreviewPanel"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* card = new QFrame;
  card->setObjectName(QStringLiteral("searchPreviewCard"));
  card->setProperty("card", true);
  auto* shadow = new widgets::BoxShadowEffect(card);
  card->setGraphicsEffect(shadow);
  outer->addWidget(card);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(12, 10, 12, 12);
  column->setSpacing(8);
  auto* head = new QHBoxLayout;
  header_ = plainLabel({}, core::appFont(12, 600), core::AppColors::secondaryText);
  header_->setObjectName(QStringLiteral("searchPreviewHeader"));
  head->addWidget(header_, 1);
  auto* all = new QPushButton(QStringLiteral("查看全部"));
  all->setObjectName(QStringLiteral("searchViewAll"));
  all->setProperty("variant", "text");
  all->setCursor(Qt::PointingHandCursor);
  connect(all, &QPushButton::clicked, this, [this] {
    if (viewAll_) viewAll_();
  });
  viewAllButton_ = all;
  head->addWidget(all);
  column->addLayout(head);
  empty_ = plainLabel(QStringLiteral("暂无匹配结果，按 Enter 可打开完整搜索面板。"), core::appFont(12),
                      core::AppColors::secondaryText);
  empty_->setObjectName(QStringLiteral("searchPreviewEmpty"));
  empty_->setWordWrap(true);
  column->addWidget(empty_);
  list_ = makeHitList(&model_, HitDelegate::Look::row, "searchPreviewList");
  connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
    if (choose_ && index.isValid()) choose_(model_.hit(index.row()));
  });
  column->addWidget(list_);
  column->addStretch();
  setFixedWidth(kPanelWidth);
  // The card's shadow follows its size.
  shadow->setShadows(core::DesignSpec::cardShadow(), QRectF(card->rect()), 12);
}

// Replaces the whole content, in an order that matters: texts, rows and visibility first, then the
// layouts, then the size, which is read from the refreshed sizeHint. The height is capped: a hint
// of 300 stays 300, one of 500 becomes 420.
void SearchPreviewPanel::setHits(const QString& query, const std::vector<SearchHit>& hits) {
  header_->setText(QStringLiteral("搜索：") + query);
  model_.setHits(hits);
  // Either the notice or the list is shown, so the hidden one takes no room in the layout.
  empty_->setVisible(hits.empty());
  list_->setVisible(!hits.empty());
  // The list's new height reaches the layouts only on their next request:
  // ask them now, or the panel keeps the previous preview's height and cuts
  // rows and "查看全部".
  auto* card = findChild<QFrame*>(QStringLiteral("searchPreviewCard"));
  for (QLayout* l : {card ? card->layout() : nullptr, layout()}) {
    if (!l) continue;
    l->invalidate();
    l->activate();
  }
  const int height = std::min(kPanelMaxHeight, sizeHint().height());
  resize(kPanelWidth, height);
  // The shadow is given the new size directly, because the card of a hidden panel may get its new
  // geometry only when the panel is shown.
  if (card) {
    if (auto* shadow = qobject_cast<widgets::BoxShadowEffect*>(card->graphicsEffect())) {
      shadow->setShadows(core::DesignSpec::cardShadow(), QRectF(0, 0, kPanelWidth, height), 12);
    }
  }
}

QWidget* SearchPreviewPanel::viewAllButton() const { return viewAllButton_; }

// Covers the whole window with a dimmed area and puts a card on it. The sheet shows itself and
// takes the focus before the constructor returns, so the caller has only to connect to closed.
// Without hits a notice with a suggestion takes the place of the list, which is then hidden.
SearchResultsSheet::SearchResultsSheet(QWidget* window, const QString& query, const std::vector<SearchHit>& hits,
                                       std::function<void(const SearchHit&)> choose)
    : QWidget(window), choose_(std::move(choose)) {
  setObjectName(QStringLiteral("searchResultsSheet"));
  setFocusPolicy(Qt::StrongFocus);
  card_ = new QFrame(this);
  card_->setObjectName(QStringLiteral("searchResultsCard"));
  card_->setProperty("card", true);
  auto* column = new QVBoxLayout(card_);
  column->setContentsMargins(20, 18, 20, 20);
  column->setSpacing(14);
  auto* head = new QHBoxLayout;
  auto* titles = new QVBoxLayout;
  titles->setSpacing(4);
  auto* title = plainLabel(QStringLiteral("全局搜索结果"), core::appFont(18, 700), core::AppColors::primaryText);
  title->setObjectName(QStringLiteral("searchResultsTitle"));
  titles->addWidget(title);
  auto* keyword = plainLabel(QStringLiteral("关键词：") + query, core::appFont(12), core::AppColors::secondaryText);
  keyword->setObjectName(QStringLiteral("searchResultsQuery"));
  titles->addWidget(keyword);
  head->addLayout(titles, 1);
  auto* close = new QPushButton(widgets::makeIcon(QStringLiteral("close"), core::AppColors::secondaryText, 18), {});
  close->setObjectName(QStringLiteral("searchResultsClose"));
  close->setProperty("variant", "text");
  close->setCursor(Qt::PointingHandCursor);
  close->setFixedSize(32, 32);
  connect(close, &QPushButton::clicked, this, &SearchResultsSheet::dismiss);
  head->addWidget(close, 0, Qt::AlignTop);
  column->addLayout(head);

  auto* list = new QWidget;
  list->setObjectName(QStringLiteral("searchResultsList"));
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(10);
  if (hits.empty()) {
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("searchResultsEmpty"));
    box->setStyleSheet(QStringLiteral("QFrame#searchResultsEmpty { border: 1px solid %1; border-radius: 12px; }")
                           .arg(core::AppColors::border.name()));
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(16, 16, 16, 16);
    inner->setSpacing(8);
    auto* none = plainLabel(QStringLiteral("没有找到匹配结果，可以换个关键词再试。"), core::appFont(13),
                            core::AppColors::primaryText);
    none->setWordWrap(true);
    inner->addWidget(none);
    auto* suggestion = plainLabel(
        QStringLiteral("建议直接搜索品牌名、选题标题、内容标题、审核标题，或输入“创建品牌 / 安排内容 / 生成内容 / "
                       "审核内容 / Agent”等动作词继续推进。"),
        core::appFont(12), core::AppColors::accentViolet);
    suggestion->setObjectName(QStringLiteral("searchResultsSuggestion"));
    suggestion->setWordWrap(true);
    inner->addWidget(suggestion);
    rows->addWidget(box);
  }
  model_.setHits(hits);
  list_ = makeHitList(&model_, HitDelegate::Look::card, "searchResultsCards");
  list_->setVisible(!hits.empty());
  connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
    if (!index.isValid()) return;
    // Taken as a copy, so the hit does not depend on the model while the page opens. dismiss only
    // schedules the deletion, which is why choose_ can still be called after it.
    const SearchHit hit = model_.hit(index.row());
    // The sheet goes first, then the page opens.
    dismiss();
    if (choose_) choose_(hit);
  });
  rows->addWidget(list_);
  rows->addStretch();
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("searchResultsScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  scroll->setWidget(list);
  column->addWidget(scroll, 1);

  // The sheet is in no layout, so it watches the window to follow its size. After that the
  // geometry is set before the sheet is shown, and the focus comes last so that Escape reaches
  // keyPressEvent.
  window->installEventFilter(this);
  place();
  show();
  raise();
  setFocus(Qt::OtherFocusReason);
}

// Computes the card's place by hand. In a window of 1000 x 700 the card is 720 wide at x = 140,
// and a natural height of 400 puts its top at 700 - 32 - 400 = 268, so it stands near the bottom.
// A window 600 wide gives a card of 552, and a natural height of 900 is cut to 636.
void SearchResultsSheet::place() {
  QWidget* w = parentWidget();
  if (!w) return;
  setGeometry(w->rect());
  // At most 720 wide, 24 from the sides and 32 from top and bottom; the
  // list scrolls when the window is short.
  const int width = std::min(720, w->width() - 48);
  auto* list = card_->findChild<QWidget*>(QStringLiteral("searchResultsList"));
  const QMargins m = card_->layout()->contentsMargins();
  const int inner = width - m.left() - m.right();
  // Wrapped labels need more lines on a narrow card, so the height is asked for at the card's
  // inner width wherever the list's layout can answer that.
  const int listHeight = !list ? 0 : list->hasHeightForWidth() ? list->heightForWidth(inner) : list->sizeHint().height();
  // A few pixels over the parts, so a list that fits shows no scroll bar.
  const int natural = m.top() + m.bottom() + card_->layout()->itemAt(0)->sizeHint().height() +
                      card_->layout()->spacing() + listHeight + 6;
  const int height = std::min(natural, w->height() - 64);
  card_->setGeometry((w->width() - width) / 2, w->height() - 32 - height, width, height);
}

// The common way out for the close button, a chosen card, Escape and a press outside the card.
// done_ makes sure that closed is emitted once. The deletion is deferred, because the call may
// come from a child's own click handler.
void SearchResultsSheet::dismiss() {
  if (done_) return;
  done_ = true;
  hide();
  emit closed();
  deleteLater();
}

// Only watches: the window still gets its resize event.
bool SearchResultsSheet::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  return QWidget::eventFilter(watched, event);
}

void SearchResultsSheet::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) return dismiss();
  QWidget::keyPressEvent(event);
}

// The position is compared with the card, so a press inside it that its widgets ignore and Qt
// passes up to the sheet does not close anything.
void SearchResultsSheet::mousePressEvent(QMouseEvent* event) {
  // Presses reach the sheet itself only on the scrim.
  if (!card_->geometry().contains(event->position().toPoint())) dismiss();
}

void SearchResultsSheet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Black at 128 of 255, about half, so the page stays visible underneath.
  p.fillRect(rect(), QColor(0, 0, 0, 128));
}

// Sets up the collapsed box and connects its inputs: edits and caret moves start a delayed
// preview, Enter runs the full search, and mouse presses seen by the application-wide filter
// expand or collapse the box.
QuickSearch::QuickSearch(core::AppProviders& providers, std::function<void(const QString&)> go, QWidget* parent)
    : QWidget(parent),
      providers_(providers),
      go_(std::move(go)),
      field_(new QLineEdit),
      spinner_(new widgets::ZoLoading(16)),
      grow_(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("quickSearch"));
  setFixedSize(240, 36);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 0, 10, 0);
  row->setSpacing(8);
  auto* icon = new QLabel;
  icon->setPixmap(widgets::makeIcon(QStringLiteral("search"), core::AppColors::secondaryText, 18).pixmap(18, 18));
  icon->setFixedSize(18, 18);
  icon->setStyleSheet(QStringLiteral("background: transparent;"));
  row->addWidget(icon);
  field_->setObjectName(QStringLiteral("quickSearchField"));
  field_->setFrame(false);
  field_->setFont(core::appFont(13));
  field_->setStyleSheet(QStringLiteral("QLineEdit#quickSearchField { background: transparent; border: none; "
                                       "padding: 0; color: %1; }")
                            .arg(core::AppColors::primaryText.name()));
  field_->setPlaceholderText(QStringLiteral("搜索品牌、内容、审核或 Agent..."));
  row->addWidget(field_, 1);
  spinner_->setObjectName(QStringLiteral("quickSearchSpinner"));
  spinner_->setVisible(false);
  row->addWidget(spinner_);

  grow_->setDuration(150);
  grow_->setEasingCurve(QEasingCurve::OutCubic);
  // The panel is aligned with the box's right edge, so it has to be placed again at each step of
  // the animation.
  connect(grow_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    setFixedWidth(v.toInt());
    placePreview();
  });

  debounce_.setSingleShot(true);
  // A coarse timer may fire up to 5 % early.
  debounce_.setTimerType(Qt::PreciseTimer);
  connect(field_, &QLineEdit::textChanged, this, &QuickSearch::schedulePreviewSearch);
  connect(field_, &QLineEdit::cursorPositionChanged, this, &QuickSearch::schedulePreviewSearch);
  connect(field_, &QLineEdit::returnPressed, this, &QuickSearch::submitSearch);
  // Presses anywhere decide whether the preview stays: see eventFilter.
  qApp->installEventFilter(this);
}

// The panel's callbacks capture this object, so the panel is deleted at once and cannot call back
// into a destroyed box.
QuickSearch::~QuickSearch() {
  qApp->removeEventFilter(this);
  // Both live on the window, not inside the box.
  delete panel_.data();
  if (sheet_) sheet_->deleteLater();
}

// Gives null for a hidden panel too, although the object may be kept for reuse.
SearchPreviewPanel* QuickSearch::previewPanel() const { return panel_ && panel_->isVisible() ? panel_.data() : nullptr; }

// Runs on edits and on caret moves, and each call replaces the search that is waiting. The old
// timeout connection has to go, because every new one carries its own q: otherwise typing "abc"
// would search for both "ab" and "abc" when the timer fires.
void QuickSearch::schedulePreviewSearch() {
  debounce_.stop();
  disconnect(&debounce_, &QTimer::timeout, nullptr, nullptr);
  const QString q = field_->text().trimmed();
  // Counts UTF-16 units of the trimmed text, so "品牌" is long enough. Shorter text starts no search
  // and clears a preview that is still there.
  if (q.size() >= 2) {
    connect(&debounce_, &QTimer::timeout, this, [this, q] { loadPreviewHits(q); });
    debounce_.start(kDebounceMs);
    return;
  }
  if (!previewHits_.empty() || !previewQuery_.isEmpty()) {
    previewHits_.clear();
    previewQuery_.clear();
    showPreview();
  }
}

void QuickSearch::loadPreviewHits(const QString& q) {
  if (field_->text().trimmed() != q) return;
  searchWorkspace(providers_.read(providers::saasServiceProvider), q)
      .then(core::Guard(this), [this, q](const core::Pending<std::vector<SearchHit>, QString>::Outcome& r) {
        if (r) {
          // A reply for an older text changes nothing.
          if (field_->text().trimmed() != q) return;
          // Takes the first five at most: 12 hits give 5, and 3 give 3.
          previewHits_.assign(r->begin(), r->begin() + static_cast<std::ptrdiff_t>(
                                                        std::min<size_t>(kPreviewHits, r->size())));
        } else {
          previewHits_.clear();
        }
        // A non-empty previewQuery_ is what lets showPreview open the panel. It is set for a
        // search without hits as well, so that the notice appears.
        previewQuery_ = q;
        showPreview();
      });
}

// Runs from Enter and from the panel's button for all results. While searching_ is set, a further
// call just collapses the box, so no second sheet opens over the first. After a successful reply
// the flag stays set until the sheet closes.
void QuickSearch::submitSearch() {
  const QString q = field_->text().trimmed();
  if (q.isEmpty() || searching_) return setExpanded(false);
  setExpanded(false);
  setSearching(true);
  searchWorkspace(providers_.read(providers::saasServiceProvider), q)
      .then(core::Guard(this), [this, q](const core::Pending<std::vector<SearchHit>, QString>::Outcome& r) {
        if (!r) {
          widgets::showSnackBar(this, QStringLiteral("搜索失败：") + r.error(), widgets::SnackKind::error);
          return setSearching(false);
        }
        // A box that has left the screen (its router replaced) opens nothing.
        QWidget* w = window();
        if (!w || !isVisible()) return setSearching(false);
        // Searching lasts until the sheet closes.
        sheet_ = new SearchResultsSheet(w, q, *r, [this](const SearchHit& hit) { go_(hit.route); });
        // The sheet emits closed before it passes on a chosen hit, so the box is ready for a new
        // search by the time the page opens.
        connect(sheet_, &SearchResultsSheet::closed, this, [this] {
          setSearching(false);
          field_->setFocus(Qt::OtherFocusReason);
        });
      });
}

// Leaves the field's text as it is. The panel's model has its own copy of the hits, so clearing
// previewHits_ does not touch the hit passed in, whose route is still needed at the end.
void QuickSearch::goToHit(const SearchHit& hit) {
  setExpanded(false);
  previewHits_.clear();
  previewQuery_.clear();
  // Needed besides setExpanded, which returns early when the box is already collapsed.
  showPreview();
  go_(hit.route);
}

void QuickSearch::setExpanded(bool expanded) {
  if (expanded == expanded_) return;
  expanded_ = expanded;
  grow_->stop();
  // Starts from the present width, so a change of direction midway does not jump: a box caught at
  // 280 while growing shrinks from 280 to 240, not from 320.
  grow_->setStartValue(width());
  grow_->setEndValue(expanded ? 320 : 240);
  grow_->start();
  // The border's colour follows expanded_, hence the repaint. showPreview then opens or hides the
  // panel for the new state, so callers need not do it.
  update();
  showPreview();
}

// searching_ is what blocks another search in submitSearch; the spinner and the placeholder make
// it visible.
void QuickSearch::setSearching(bool searching) {
  searching_ = searching;
  spinner_->setVisible(searching);
  field_->setPlaceholderText(searching ? QStringLiteral("正在搜索...") : QStringLiteral("搜索品牌、内容、审核或 Agent..."));
}

// Brings the panel in line with the current state and is called after each change to it. The panel
// opens only while the box is expanded and visible and a preview query is set. Otherwise it is
// hidden but kept, so the next preview can reuse it.
void QuickSearch::showPreview() {
  const bool show = expanded_ && !previewQuery_.isEmpty() && isVisible();
  if (!show) {
    if (panel_) panel_->hide();
    return;
  }
  QWidget* w = window();
  // The box may have moved to another window, and a panel left in the old one could not be placed
  // beside it. panel_ reads as null after the delete, so a new panel is built for the present
  // window.
  if (panel_ && panel_->parentWidget() != w) delete panel_.data();
  if (!panel_) {
    panel_ = new SearchPreviewPanel(
        w, [this] { submitSearch(); }, [this](const SearchHit& hit) { goToHit(hit); });
  }
  // Comes before placing and showing, because it gives the panel its size for the new hits.
  panel_->setHits(previewQuery_, previewHits_);
  placePreview();
  panel_->show();
  panel_->raise();
}

void QuickSearch::placePreview() {
  if (!panel_ || !panel_->parentWidget()) return;
  // Right-aligned with the box, 44 px below its top.
  const QPoint topRight = mapTo(panel_->parentWidget(), QPoint(width(), 0));
  // With the box's top right corner at (1020, 20) and a panel 360 wide, the panel goes to (660,
  // 64), which leaves 8 px below the 36 px high box.
  panel_->move(topRight.x() - panel_->width(), topRight.y() + 44);
}

// Installed on the application, so it sees events of widgets far outside the box. It acts on a few
// kinds and holds none back, so the receivers still get them.
bool QuickSearch::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      auto* w = qobject_cast<QWidget*>(watched);
      // Only the press's first receiver counts: one it propagates to has
      // a child under the point.
      if (!w || w->childAt(static_cast<QMouseEvent*>(event)->position().toPoint())) break;
      if (w == this || isAncestorOf(w)) {
        // The icon and the padding belong to the field.
        if (w != field_) field_->setFocus(Qt::MouseFocusReason);
        setExpanded(true);
      } else if (panel_ && (w == panel_ || panel_->isAncestorOf(w))) {
        // The panel's own presses (a row, "查看全部", or between them) keep it.
      } else {
        // A press elsewhere collapses the box and hides the panel. Panel presses must not end up
        // here: the panel would vanish on the press, and the click, which needs the release, would
        // be lost.
        setExpanded(false);
      }
      break;
    }
    case QEvent::Move:
    case QEvent::Resize: {
      auto* w = qobject_cast<QWidget*>(watched);
      // The panel sits at window coordinates worked out from the box, so it must follow when the
      // box or a widget around it moves or changes size. Other widgets cannot shift the box
      // without one of these events.
      if (panel_ && panel_->isVisible() && w && (w == this || w->isAncestorOf(this))) placePreview();
      break;
    }
    case QEvent::Hide:
      // The panel belongs to the window and would otherwise stay on screen when the box is hidden.
      if (watched == this && panel_) panel_->hide();
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void QuickSearch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath box;
  // The half pixel inset keeps the border sharp and inside the box, as on the result cards. Its
  // colour tells an expanded box from a collapsed one.
  box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  p.fillPath(box, core::AppColors::surface);
  p.setPen(QPen(expanded_ ? core::AppColors::primaryBlue : core::AppColors::border, 1));
  p.drawPath(box);
}

}  // namespace orbilune::app::screens
