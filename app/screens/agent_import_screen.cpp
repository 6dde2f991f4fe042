/*
 * Builds the import page and redraws it from the controller's state. Clicks, typing and category
 * choices go to the controller, whose changed signal runs render; render then updates the counts,
 * the import button, the category box and the cards. A card never decides its own selection: it
 * calls its toggle function and waits for render to call setSelected. Cards are created on the
 * first render after loading and afterwards shown or hidden, not rebuilt. pushAgentImportScreen
 * puts the page on the navigation and gives it a way to close itself.
 */
#include "app/screens/agent_import_screen.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTextLayout>
#include <QVBoxLayout>

#include "app/core/app_theme.h"
#include "app/navigation/page_navigation.h"
#include "app/providers/service_providers.h"
#include "app/screens/agent_import_catalog.h"
#include "app/screens/agent_import_controller.h"
#include "app/widgets/icons.h"
#include "app/widgets/page_load.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/zo_button.h"
#include "app/widgets/zo_icon_btn.h"
#include "app/widgets/zo_loading.h"
#include "app/widgets/zo_marks.h"

namespace orbilune::app::screens {

namespace {

using core::AppColors;

// Writes a colour with opacity for a style sheet, since QColor::name() gives no alpha. Red 51,
// green 102, blue 153 at 0.2 becomes "rgba(51,102,153,0.2)".
QString rgba(const QColor& c, qreal alpha) {
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

// Plain text wrapped to at most maxLines, the last cut with an ellipsis.
class ClampedText : public QWidget {
 public:
  ClampedText(const QString& text, int maxLines, QWidget* parent = nullptr)
      : QWidget(parent), text_(text), maxLines_(maxLines) {
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  }
  QSize sizeHint() const override { return {200, heightForWidth(200)}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    // The height follows the width the layout offers: a text that wraps to five lines with a limit
    // of two asks for two line spacings, a one-line text for one. paintEvent wraps with the same
    // helper, so the drawn lines match the height asked for.
    return std::min(maxLines_, static_cast<int>(layoutLines(width).size())) * fontMetrics().lineSpacing();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(AppColors::secondaryText);
    const QFontMetrics fm = fontMetrics();
    const QStringList lines = layoutLines(width());
    // drawText takes the baseline, so the first line starts one ascent down to keep its top inside
    // the widget.
    int y = fm.ascent();
    for (int i = 0; i < std::min(maxLines_, static_cast<int>(lines.size())); ++i) {
      QString line = lines[i];
      if (i == maxLines_ - 1 && lines.size() > maxLines_)
        line = fm.elidedText(lines.mid(i).join(QString()), Qt::ElideRight, width());
      p.drawText(0, y, line);
      y += fm.lineSpacing();
    }
  }

 private:
  QStringList layoutLines(int width) const {
    QTextLayout layout(text_, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      // A width of at least 1 keeps the wrapping valid when the widget has not been given any room
      // yet.
      line.setLineWidth(std::max(width, 1));
      lines << text_.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return lines;
  }

  QString text_;
  int maxLines_;
};

// QLabel guesses by default whether its text is rich text; fixing the format makes a name that
// contains markup appear literally.
QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

AgentImportCard::AgentImportCard(const models::ImportedAgent& agent, std::function<void()> toggle, QWidget* parent)
    : QFrame(parent), id_(agent.id), toggle_(std::move(toggle)) {
  setObjectName(QStringLiteral("agentImportCard"));
  const QColor colour = categoryColor(agent.category);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 12, 14, 12);
  column->setSpacing(10);
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  column->addLayout(row);

  check_ = new QCheckBox(this);
  check_->setAccessibleName(agent.name);
  // A click on the box changes the box first and then reports here. selected_ still holds the old
  // value at that point, which is how render notices the difference and calls setSelected to
  // restyle the frame.
  connect(check_, &QCheckBox::toggled, this, [this] { toggle_(); });
  row->addWidget(check_, 0, Qt::AlignTop);

  auto* tile = new QLabel(this);
  tile->setFixedSize(40, 40);
  tile->setAlignment(Qt::AlignCenter);
  tile->setPixmap(widgets::makeIcon(categoryIcon(agent.category), colour, 22).pixmap(22, 22));
  tile->setStyleSheet(QStringLiteral("background:%1;border-radius:8px;").arg(rgba(colour, 0.2)));
  row->addWidget(tile, 0, Qt::AlignTop);

  auto* text = new QVBoxLayout;
  text->setSpacing(4);
  auto* nameRow = new QHBoxLayout;
  nameRow->setSpacing(8);
  auto* name = plainLabel(agent.name, this);
  QFont bold = name->font();
  bold.setBold(true);
  name->setFont(bold);
  nameRow->addWidget(name);
  auto* chip = plainLabel(categoryShortName(agent.category), this);
  chip->setObjectName(QStringLiteral("agentImportChip"));
  chip->setStyleSheet(QStringLiteral("color:%1;background:%2;border-radius:4px;padding:1px 6px;font-size:11px;")
                          .arg(colour.name(), rgba(colour, 0.1)));
  nameRow->addWidget(chip);
  nameRow->addStretch(1);
  text->addLayout(nameRow);
  text->addWidget(new ClampedText(agent.roleDescription, 2, this));
  row->addLayout(text, 1);

  expand_ = new widgets::ZoIconBtn(QStringLiteral("expand_more"), QStringLiteral("展开"),
                                   widgets::ZoIconBtnVariant::ghost, 32, this);
  // Whether a card is expanded is kept in the card alone and is not part of the controller's
  // state.
  expand_->setOnPressed([this] { setExpanded(!expanded_); });
  row->addWidget(expand_, 0, Qt::AlignTop);

  // An agent without persona text gets no text box, which is why setExpanded tests the pointer.
  // Equal minimum and maximum heights fix the box at 200 pixels, and longer text scrolls inside
  // it.
  if (!agent.persona.isEmpty()) {
    persona_ = new QPlainTextEdit(agent.persona, this);
    persona_->setObjectName(QStringLiteral("agentImportPersona"));
    persona_->setReadOnly(true);
    persona_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    persona_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    persona_->setAccessibleName(agent.name);
    persona_->setMaximumHeight(200);
    persona_->setMinimumHeight(200);
    persona_->setVisible(false);
    column->addWidget(persona_);
  }
  // Gives the card its first frame style; it has to come after check_ is created, because
  // setSelected writes to it.
  setSelected(false);
}

void AgentImportCard::setSelected(bool selected) {
  selected_ = selected;
  {
    // Without the blocker setChecked would emit toggled and call toggle_ again: a click on the
    // card would append the id, render would tick the box, and that tick would remove the id at
    // once.
    const QSignalBlocker quiet(check_);
    check_->setChecked(selected);
  }
  // Selected: violet, twice as thick as the grey frame.
  setStyleSheet(QStringLiteral("#agentImportCard{background:%1;border-radius:10px;border:%2px solid %3;}")
                    .arg(AppColors::surface.name(), selected ? QStringLiteral("2") : QStringLiteral("1"),
                         selected ? AppColors::accentViolet.name() : AppColors::strongBorder.name()));
}

void AgentImportCard::setExpanded(bool expanded) {
  expanded_ = expanded;
  expand_->setIcon(expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"));
  if (persona_) persona_->setVisible(expanded);
}

void AgentImportCard::mouseReleaseEvent(QMouseEvent* event) {
  // A left press that is dragged off the card and released outside does nothing. Like the check
  // box, this only asks for the change; the frame follows when render runs.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) toggle_();
  QFrame::mouseReleaseEvent(event);
}

AgentImportScreen::AgentImportScreen(core::AppProviders& providers, std::function<void()> close, QWidget* parent)
    : QWidget(parent),
      controller_(new AgentImportController(providers.read(providers::agentImportServiceProvider), this)) {
  setObjectName(QStringLiteral("agentImportScreen"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, AppColors::background);
  setPalette(pal);

  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(20, 16, 20, 16);
  page->setSpacing(14);

  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  auto* back = new widgets::ZoIconBtn(QStringLiteral("arrow_back"), QStringLiteral("返回"),
                                      widgets::ZoIconBtnVariant::glass, 40, this);
  back->setObjectName(QStringLiteral("agentImportBack"));
  // The function is moved into the handler, which outlives the constructor; an empty one makes the
  // button do nothing.
  back->setOnPressed([close = std::move(close)] {
    if (close) close();
  });
  header->addWidget(back);
  auto* title = new QLabel(QStringLiteral("导入智能体"), this);
  title->setFont(core::AppTheme::dark().appBarTitle);
  header->addWidget(title);
  count_ = new QLabel(this);
  count_->setObjectName(QStringLiteral("agentImportCount"));
  count_->setStyleSheet(QStringLiteral("color:%1;").arg(AppColors::secondaryText.name()));
  header->addWidget(count_);
  header->addStretch(1);
  clear_ = new QPushButton(QStringLiteral("取消选择"), this);
  clear_->setObjectName(QStringLiteral("agentImportClear"));
  clear_->setProperty("variant", QStringLiteral("text"));
  connect(clear_, &QPushButton::clicked, controller_, &AgentImportController::clearSelection);
  header->addWidget(clear_);
  auto* all = new QPushButton(QStringLiteral("全选"), this);
  all->setObjectName(QStringLiteral("agentImportSelectAll"));
  all->setProperty("variant", QStringLiteral("text"));
  connect(all, &QPushButton::clicked, controller_, &AgentImportController::selectAll);
  header->addWidget(all);
  import_ = new widgets::ZoButton(QString(), widgets::ZoButtonVariant::primary, widgets::ZoButtonSize::medium, this);
  import_->setObjectName(QStringLiteral("agentImportButton"));
  header->addWidget(import_);
  page->addLayout(header);

  auto* bar = new QHBoxLayout;
  bar->setSpacing(12);
  search_ = new QLineEdit(this);
  search_->setObjectName(QStringLiteral("agentImportSearch"));
  search_->setPlaceholderText(QStringLiteral("搜索智能体..."));
  search_->setAccessibleName(QStringLiteral("搜索智能体..."));
  QAction* mark =
      search_->addAction(widgets::makeIcon(QStringLiteral("search"), AppColors::secondaryText), QLineEdit::LeadingPosition);
  mark->setText(QStringLiteral("搜索"));
  connect(mark, &QAction::triggered, search_, [this] { search_->setFocus(); });
  // Filters on each change of the text. render never writes to the search field, so the cursor
  // stays where the user left it.
  connect(search_, &QLineEdit::textChanged, controller_, &AgentImportController::setSearch);
  bar->addWidget(search_, 1);
  category_ = new QComboBox(this);
  category_->setObjectName(QStringLiteral("agentImportCategory"));
  category_->setAccessibleName(QStringLiteral("分类"));
  for (const QString& key : agentImportCategoryChoices()) category_->addItem(categoryDepartmentName(key), key);
  category_->setMinimumWidth(160);
  // activated is emitted for a choice by the user, not for a setCurrentIndex in code. The key
  // comes from the item data, since the visible text is the department name.
  connect(category_, &QComboBox::activated, this,
          [this](int index) { controller_->setCategory(category_->itemData(index).toString()); });
  bar->addWidget(category_);
  page->addLayout(bar);

  // The order in which pages are added fixes the numbers render uses: 0 is the spinner, 1 the
  // empty notice, 2 the card list. A page inserted between them shifts those numbers.
  body_ = new QStackedWidget(this);
  auto* spinnerBox = new QWidget(body_);
  auto* spinnerLayout = new QVBoxLayout(spinnerBox);
  spinnerLayout->addWidget(new widgets::ZoLoading(40, spinnerBox), 0, Qt::AlignCenter);
  body_->addWidget(spinnerBox);
  body_->addWidget(new widgets::ZoEmptyState(QStringLiteral("search_off"), QStringLiteral("没有找到匹配的智能体"), body_));
  auto* scroll = new QScrollArea(body_);
  scroll->setObjectName(QStringLiteral("agentImportList"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* list = new QWidget(scroll);
  cards_ = new QVBoxLayout(list);
  cards_->setContentsMargins(0, 0, 4, 0);
  cards_->setSpacing(10);
  // The stretch stays the last item and pushes the cards to the top; render inserts new cards just
  // before it.
  cards_->addStretch(1);
  scroll->setWidget(list);
  body_->addWidget(scroll);
  page->addWidget(body_, 1);

  connect(controller_, &AgentImportController::changed, this, &AgentImportScreen::render);
  connect(controller_, &AgentImportController::imported, this, [this](const QString& text) {
    if (auto* host = widgets::SnackBarHost::of(this))
      host->show({.text = text, .kind = widgets::SnackKind::success, .background = AppColors::successGreen});
  });
  connect(controller_, &AgentImportController::importFailed, this, [this](const QString& text) {
    if (auto* host = widgets::SnackBarHost::of(this))
      host->show({.text = text, .kind = widgets::SnackKind::error, .background = AppColors::errorRed});
  });
  // The controller began loading in its own constructor, before changed was connected, so the
  // state it has reached by now is drawn once by hand. render touches nearly all the widgets above
  // and must not run before they exist.
  render();
}

void AgentImportScreen::render() {
  const AgentImportState& s = controller_->state();
  // The first number counts hidden selections too, so it can exceed the second: three ticked
  // agents and a filter that leaves one read "3 / 1".
  count_->setText(QStringLiteral("已选择 %1 / %2 个").arg(s.selected.size()).arg(s.shown.size()));
  clear_->setVisible(!s.selected.isEmpty());
  import_->setLoading(s.importing);
  import_->setIcon(s.importing ? QString() : QStringLiteral("download"));
  import_->setLabel(s.importing ? QStringLiteral("导入中...") : QStringLiteral("导入 (%1)").arg(s.selected.size()));
  // The handler is set anew on each render, and replaced by an empty one while nothing is selected
  // or an import is running.
  if (s.canImport()) import_->setOnPressed([this] { controller_->importSelected(); });
  else import_->setOnPressed({});
  {
    const QSignalBlocker quiet(category_);
    // An empty category is shown as the "全部" entry. A key the box does not list gives -1 and
    // leaves the current entry in place.
    const int at = category_->findData(s.category.isEmpty() ? QStringLiteral("全部") : s.category);
    if (at >= 0) category_->setCurrentIndex(at);
  }

  if (s.loading) {
    body_->setCurrentIndex(0);
    return;
  }
  // Cards are made once per catalogue entry, so each keeps its expanded
  // state while the filter hides it.
  for (const models::ImportedAgent& a : s.catalogue) {
    // Cards are keyed by id, so a later render adds only entries that have none yet, and a second
    // entry with the same id gets no card of its own. No card is deleted here, which matters
    // because render can run from inside a card's own click handler.
    if (cardById_.contains(a.id)) continue;
    const QString id = a.id;
    auto* card = new AgentImportCard(a, [this, id] { controller_->toggleSelection(id); }, cards_->parentWidget());
    cards_->insertWidget(cards_->count() - 1, card);
    cardById_.insert(id, card);
  }
  // The order of this walk does not matter: positions were settled on insertion, in catalogue
  // order, and only visibility and selection change here.
  for (AgentImportCard* card : std::as_const(cardById_)) {
    const QString& id = card->agentId();
    card->setVisible(std::any_of(s.shown.begin(), s.shown.end(), [&](const auto& a) { return a.id == id; }));
    // Compared first so that a card whose selection is unchanged does not have its style sheet set
    // again.
    if (card->isSelected() != s.selected.contains(id)) card->setSelected(s.selected.contains(id));
  }
  body_->setCurrentIndex(s.shown.isEmpty() ? 1 : 2);
  // The page is reported as loaded once, on the first render that gets past the spinner; a later
  // reload does not report it again.
  if (!marked_) {
    marked_ = true;
    widgets::PageLoad::markLoaded(this);
  }
}

AgentImportScreen* pushAgentImportScreen(core::AppProviders& providers, const navigation::PageNavigation& nav,
                                         std::function<void()> onClosed) {
  // The close function is needed before the page exists, so it captures a shared holder that is
  // filled in right after construction. The holder has a QPointer, which neither owns the page nor
  // dangles: once the page is destroyed it reads null and closing does nothing. nav is captured by
  // copy, so the handler does not depend on the caller's reference.
  auto self = std::make_shared<QPointer<QWidget>>();
  auto* page = new AgentImportScreen(providers, [nav, self] {
    if (*self) nav.close(*self, {});
  });
  *self = page;
  // onClosed hangs on the navigation's callback, not on the back button, and the result value
  // passed to it is ignored.
  nav.push(page, [onClosed = std::move(onClosed)](const QVariant&) {
    if (onClosed) onClosed();
  });
  return page;
}

}  // namespace orbilune::app::screens
