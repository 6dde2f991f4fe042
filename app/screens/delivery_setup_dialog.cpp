/*
 * Builds a form of nine keyed text fields in three sections, each field paired with an error label
 * that starts hidden. The constructor fills `entries_`, and key lookup, reading the draft and
 * showing errors all go through that table. A submit gathers the fields into a draft and validates
 * it: a rejected one paints the field errors and the banner and leaves the form open, while a
 * passing one is stored trimmed in `result_` and ends the dialog. After a rejection, the next edit
 * to a field clears the messages.
 */
#include "app/screens/delivery_setup_dialog.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/core/app_theme.h"
#include "app/widgets/dialog_fields.h"
#include "app/widgets/labels.h"
#include "app/widgets/zo_button.h"

namespace orbilune::app::screens {

namespace {

using core::AppColors;

QLabel* label(const QString& text, int size, const QColor& colour, int weight = 400) {
  return widgets::plainLabel(text, core::appFont(size, weight), colour, widgets::Wrap::Yes);
}

}  // namespace

RealBusinessDeliverySetupDialog::RealBusinessDeliverySetupDialog(DeliverySetupMode mode, QWidget* parent)
    : widgets::FormDialog(mode == DeliverySetupMode::initialize ? QStringLiteral("初始化客户交付工作区")
                                                                : QStringLiteral("更新当前交付档案"),
                          mode == DeliverySetupMode::initialize ? QStringLiteral("初始化并进入交付链路")
                                                                : QStringLiteral("保存并更新工作区"),
                          parent) {
  setObjectName(QStringLiteral("deliverySetupDialog"));
  const bool init = mode == DeliverySetupMode::initialize;
  content()->addWidget(label(init ? QStringLiteral("录入当前客户/品牌的真实业务信息，系统会据此建立正式交付链路。")
                                  : QStringLiteral("更新品牌、内容目标和线索背景，让后续计划、内容与交付材料继续对齐当前业务。"),
                             14, AppColors::secondaryText));
  QLabel* note = label(
      init ? QStringLiteral("提交后会直接建立首次正式交付档案：品牌、内容计划、内容资产、线索、SOP 和交付报告都会使用你当前填写的输入。")
           : QStringLiteral("保存后会更新当前交付档案，后续计划、内容、线索和交付材料都会继续围绕这组真实业务信息推进。"),
      13, AppColors::primaryText);
  // Appended to the existing style sheet, because setting a new one would drop whatever style the
  // label already carries.
  note->setStyleSheet(note->styleSheet() + QStringLiteral("background: rgba(59,130,246,0.10); padding: 10px; border-radius: 8px;"));
  content()->addWidget(note);
  banner_ = label({}, 13, AppColors::errorRed);
  banner_->setObjectName(QStringLiteral("setupBanner"));
  banner_->setStyleSheet(banner_->styleSheet() + QStringLiteral("background: rgba(239,68,68,0.10); padding: 10px; border-radius: 8px;"));
  banner_->hide();
  content()->addWidget(banner_);

  struct Spec {
    const char* key;
    const char* label;
    int lines;
  };
  // Adds one section to the form and registers its fields. Each key must be spelled as `current()`
  // reads it and as the validation names its errors, since both match on this string.
  auto section = [this](const QString& title, const QString& description, std::initializer_list<Spec> specs) {
    content()->addWidget(label(title, 13, AppColors::primaryText, 600));
    content()->addWidget(label(description, 12, AppColors::secondaryText));
    for (const Spec& s : specs) {
      auto* f = new widgets::DialogTextField(QString::fromUtf8(s.label), {.maxLines = s.lines});
      QLabel* error = label({}, 12, AppColors::errorRed);
      error->hide();
      content()->addWidget(f);
      content()->addWidget(error);
      entries_.push_back({QString::fromLatin1(s.key), f, error});
      connect(f, &widgets::DialogTextField::textChanged, this, &RealBusinessDeliverySetupDialog::clearErrorsIfNeeded);
    }
  };
  section(QStringLiteral("品牌与定位"), QStringLiteral("先确认当前交付对象是谁、在哪个平台做内容、面向哪类客户。"),
          {{"brandName", "品牌名", 1}, {"platform", "平台", 1}, {"positioning", "品牌定位", 2}, {"audience", "目标客户", 2}});
  section(QStringLiteral("交付范围"), QStringLiteral("这些输入会直接生成首轮内容计划、内容目标和后续交付材料。"),
          {{"serviceOffer", "服务/报价", 2}, {"contentGoal", "本周内容目标", 2}});
  section(QStringLiteral("首个线索样本"), QStringLiteral("用一个真实线索样本建立后续跟进、SOP 与交付报告的起点。"),
          {{"leadNickname", "真实线索昵称", 1}, {"leadChannel", "线索渠道", 1}, {"leadContext", "线索背景/上下文", 4}});
  const DeliverySetupDraft defaults;
  // These presets emit `textChanged`, which is harmless here: `showingErrors_` is still false, so
  // the handler returns at once.
  field(QStringLiteral("platform"))->setText(defaults.platform);
  field(QStringLiteral("leadChannel"))->setText(defaults.leadChannel);
  submitButton()->setIcon(QStringLiteral("check"));

  setOnSubmit([this] {
    const SetupValidation v = validateSetupDraft(current());
    setBusy(false);
    if (!v.passed()) return showValidation(v);
    // Stored before `succeed()`, so that `draft()` already holds the facts when the dialog reports
    // acceptance.
    result_ = current().trimmed();
    succeed();
  });
  resize(kMaxWidth, 820);
}

widgets::DialogTextField* RealBusinessDeliverySetupDialog::field(const QString& key) const {
  for (const Entry& e : entries_) {
    if (e.key == key) return e.field;
  }
  // An unknown key gives null, and `current()` dereferences the result unchecked, so a key it
  // reads must stay registered in the constructor.
  return nullptr;
}

QString RealBusinessDeliverySetupDialog::errorOf(const QString& key) const {
  for (const Entry& e : entries_) {
    // `isHidden()` reports only an explicit hide, so the answer is right even while the dialog
    // itself is not on screen; `isVisible()` would be false then.
    if (e.key == key) return e.error->isHidden() ? QString() : e.error->text();
  }
  return {};
}

QString RealBusinessDeliverySetupDialog::banner() const { return banner_->isHidden() ? QString() : banner_->text(); }

DeliverySetupDraft RealBusinessDeliverySetupDialog::current() const {
  auto t = [this](const char* key) { return field(QString::fromLatin1(key))->text(); };
  // Filled by position: the order here must follow the member order of `DeliverySetupDraft`, or
  // facts land in the wrong members.
  return {t("brandName"),   t("platform"),     t("positioning"), t("audience"),   t("serviceOffer"),
          t("contentGoal"), t("leadNickname"), t("leadChannel"), t("leadContext")};
}

// Rewrites every entry, not just the failing ones. With an error for "brandName" alone, that label
// shows and the other eight are emptied and hidden, so nothing lingers from an earlier submit.
void RealBusinessDeliverySetupDialog::showValidation(const SetupValidation& v) {
  for (const Entry& e : entries_) {
    auto it = v.errors.find(e.key);
    e.error->setText(it == v.errors.end() ? QString() : it->second);
    e.error->setVisible(it != v.errors.end());
  }
  banner_->setText(v.banner);
  banner_->setVisible(!v.banner.isEmpty());
  showingErrors_ = !v.passed();
}

// Runs on every keystroke in each field, so the flag keeps ordinary typing cheap. The empty result
// wipes all messages at once, not only the edited field's.
void RealBusinessDeliverySetupDialog::clearErrorsIfNeeded() {
  if (!showingErrors_) return;
  showValidation({});
}

}  // namespace orbilune::app::screens
