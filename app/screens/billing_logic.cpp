/*
 * Turns the loosely typed binding and dashboard maps into labels, colours, counts and a next step,
 * and works out the gateway form. The rules read mainly through count(), text() and isTrue(),
 * which give 0, "" or false for a missing key or a map that is not an object. The four domain
 * tests feed deliveryReadyCount(), whose 0 to 4 picks the delivery texts, while nextAction() asks
 * the same tests in a fixed order. GatewayLogic takes a form or a binding and returns a new form,
 * check rows or a label, without keeping state.
 */
#include "app/screens/billing_logic.h"

#include <algorithm>

#include "app/core/model_gateway.h"
#include "app/core/app_theme.h"
#include "app/models/json_read.h"
#include "app/screens/ops_compute.h"

namespace orbilune::app::screens {

using core::AppColors;
using core::Json;

namespace {
// Returns a reference, either into map or to one shared empty object, so the caller's map must
// outlive it. A missing key, a null or an array gives the empty object, and nested lookups need no
// test of their own.
const Json& mapAt(const Json& map, const char* key) {
  static const Json empty = Json::object();
  if (!map.is_object()) return empty;
  const auto it = map.find(key);
  return it != map.end() && it->is_object() ? *it : empty;
}
}  // namespace

int64_t BillingLogic::count(const Json& map, const char* key) {
  if (!map.is_object()) return 0;
  const auto it = map.find(key);
  // A number sent as text, such as "5", counts as 0.
  if (it == map.end() || !it->is_number()) return 0;
  return ops::num(*it);
}

QString BillingLogic::text(const Json& map, const char* key) {
  if (!map.is_object()) return {};
  const auto it = map.find(key);
  return it == map.end() || it->is_null() ? QString() : models::textForm(*it);
}

bool BillingLogic::isTrue(const Json& map, const char* key) {
  if (!map.is_object()) return false;
  const auto it = map.find(key);
  // Only a real boolean passes: 1 and "true" both read as false.
  return it != map.end() && it->is_boolean() && it->get<bool>();
}

bool BillingLogic::gatewayReady(const Json& b) { return isTrue(b, "gateway_ready"); }

bool BillingLogic::hasModelBinding(const Json& b) {
  // The gateway_ready flag settles it alone; without it, provider, address and model must be more
  // than blanks and has_api_key true. The status is not looked at, so readinessLabel() has to ask
  // paused() first.
  if (gatewayReady(b)) return true;
  return !text(b, "provider").trimmed().isEmpty() && !text(b, "base_url").trimmed().isEmpty() &&
         !text(b, "default_model").trimmed().isEmpty() && isTrue(b, "has_api_key");
}

bool BillingLogic::canManage(const Json& b) { return isTrue(b, "can_manage_model_gateway"); }

QStringList BillingLogic::missingFields(const Json& b) {
  QStringList out;
  if (!b.is_object()) return out;
  const auto it = b.find("missing_fields");
  if (it == b.end() || !it->is_array()) return out;
  for (const Json& f : *it) out << models::textForm(f);
  return out;
}

QString BillingLogic::bindingStatus(const Json& b) {
  const QString s = text(b, "status");
  return s.isEmpty() ? QStringLiteral("active") : s;
}

QString BillingLogic::bindingStatusLabel(const Json& b) {
  // Any status but "disabled", a missing one included, shows as running, in line with paused().
  return text(b, "status") == u"disabled" ? QStringLiteral("已暂停") : QStringLiteral("运行中");
}

QString BillingLogic::gatewayStatusLabel(const Json& b) {
  // The source matters once the gateway is ready; an unknown source gets the plain running label.
  if (gatewayReady(b)) {
    const QString source = text(b, "effective_source");
    if (source == u"cloud_default") return QStringLiteral("使用云端默认配置");
    if (source == u"global_fallback") return QStringLiteral("使用全局回退配置");
    return QStringLiteral("运行中");
  }
  const QString health = text(b, "health_message");
  return health.isEmpty() ? QStringLiteral("待配置") : health;
}

QString BillingLogic::keyStatusLabel(const Json& b) {
  const QString key = text(b, "key_status");
  if (key == u"managed") return QStringLiteral("云端已托管");
  if (key == u"missing") return QStringLiteral("待管理员配置");
  if (key == u"not_required") return QStringLiteral("无需密钥");
  // An unknown or missing key_status falls back to the has_api_key flag.
  return isTrue(b, "has_api_key") ? QStringLiteral("云端已托管") : QStringLiteral("待配置");
}

QString BillingLogic::providerLabel(const Json& b) {
  // The binding's own label wins, then the table's label for a known key, then the raw provider
  // text.
  if (const QString label = text(b, "provider_label"); !label.isEmpty()) return label;
  const QString provider = text(b, "provider");
  if (provider.isEmpty()) return QStringLiteral("未配置");
  if (const GatewayProvider* p = gatewayProvider(provider)) return QString::fromUtf16(p->label);
  return provider;
}

QStringList BillingLogic::issues(const Json& b) {
  QStringList out;
  // There is one entry per failed condition, four at the most. readyCount() subtracts their number
  // from 4, so a fifth condition needs that 4 and the page's "/ 4" text changed too. A paused
  // binding that lacks just the key gives 2 issues and a ready count of 2.
  if (paused(b)) out << QStringLiteral("模型入口已暂停");
  if (text(b, "base_url").trimmed().isEmpty()) out << QStringLiteral("缺少 Base URL");
  if (text(b, "default_model").trimmed().isEmpty()) out << QStringLiteral("缺少默认模型");
  if (!isTrue(b, "has_api_key")) out << QStringLiteral("缺少 API Key");
  return out;
}

int BillingLogic::readyCount(const Json& b) { return std::max(0, 4 - static_cast<int>(issues(b).size())); }

QString BillingLogic::checkLabel(const Json& b) {
  const auto n = issues(b).size();
  return n ? QStringLiteral("待补 %1 项").arg(n) : QStringLiteral("可用性检查已通过");
}

QColor BillingLogic::checkColor(const Json& b) {
  // A pause is itself an issue, so without this test first it would show amber.
  if (paused(b)) return AppColors::errorRed;
  return issues(b).isEmpty() ? AppColors::readyGreen : AppColors::warningAmber;
}

QString BillingLogic::readinessLabel(const Json& b) {
  if (paused(b)) return QStringLiteral("已暂停");
  return hasModelBinding(b) ? QStringLiteral("已可投产") : QStringLiteral("待补齐");
}

QString BillingLogic::readinessSubtitle(const Json& b) {
  if (paused(b)) return QStringLiteral("当前工作区模型入口已被停用，内容生成和线索跟进暂时无法稳定复用你的专属网关。");
  if (hasModelBinding(b)) {
    return QStringLiteral("当前工作区已经绑定专属模型网关，可把内容生成、线索跟进和后续多模型路由能力沉淀成稳定可用的工作区能力。");
  }
  return QStringLiteral("先补齐 Base URL、默认模型和 API Key，才能把这套客户交付工作区从页面能力推进到可交付使用的工作区模型中台。");
}

bool BillingLogic::connectorReady(const Json& dashboard) {
  const Json& c = mapAt(dashboard, "connector");
  if (isTrue(c, "ready")) return true;
  // Without the ready flag the evidence is pieced together: a directory, an index file, at least
  // one recent export and one of the two quality flags. recent_exports must be a number, as
  // count() reads a list as 0.
  return !text(c, "export_directory").trimmed().isEmpty() && isTrue(c, "index_file_exists") &&
         count(c, "recent_exports") > 0 && (isTrue(c, "quality_ready") || isTrue(c, "latest_file_has_minimum_body"));
}

bool BillingLogic::playbookReady(const Json& dashboard) {
  return isTrue(mapAt(dashboard, "playbook_readiness"), "delivery_ready");
}

bool BillingLogic::businessReady(const Json& dashboard) {
  return count(dashboard, "brands") > 0 && count(dashboard, "content_plans") > 0 &&
         count(dashboard, "content_assets") > 0 && isTrue(mapAt(dashboard, "lead_readiness"), "delivery_ready");
}

int BillingLogic::deliveryReadyCount(const Json& binding, const Json& dashboard) {
  // Each bool adds 0 or 1, so the result runs from 0 to 4.
  return int(businessReady(dashboard)) + int(playbookReady(dashboard)) + int(connectorReady(dashboard)) +
         int(hasModelBinding(binding));
}

QString BillingLogic::deliveryReadinessLabel(int n) {
  if (n == 4) return QStringLiteral("已具备交付条件");
  // 4 has returned already, so of the counts deliveryReadyCount() gives, 3 is the one that gets
  // "接近可交付".
  return n < 3 ? QStringLiteral("交付项待补齐") : QStringLiteral("接近可交付");
}

BillingLogic::NextAction BillingLogic::nextAction(const Json& binding, const Json& dashboard) {
  // The first gap wins: with the model and business domains ready but playbook and connector not,
  // the target is "/playbooks".
  if (!hasModelBinding(binding)) return {QStringLiteral("补齐模型中台"), {}};
  if (!businessReady(dashboard)) return {QStringLiteral("补齐业务闭环"), QStringLiteral("/dashboard")};
  if (!playbookReady(dashboard)) return {QStringLiteral("验证运营 SOP"), QStringLiteral("/playbooks")};
  if (!connectorReady(dashboard)) return {QStringLiteral("复核 Connector"), QStringLiteral("/connector")};
  return {QStringLiteral("查看交付报表"), QStringLiteral("/delivery-report")};
}

QString BillingLogic::chargeableValueSummary(const Json& binding, const Json& dashboard) {
  return QStringList{hasModelBinding(binding) ? QStringLiteral("独立模型入口已可用") : QStringLiteral("模型入口待补齐"),
                     businessReady(dashboard) ? QStringLiteral("内容到线索闭环已形成") : QStringLiteral("业务闭环待补齐"),
                     playbookReady(dashboard) ? QStringLiteral("SOP 执行证据已形成") : QStringLiteral("SOP 待执行验证"),
                     connectorReady(dashboard) ? QStringLiteral("本地证据链已可回查") : QStringLiteral("Connector 证据待复核")}
      .join(QStringLiteral(" · "));
}

QString BillingLogic::upsellValueMessage(int n) {
  return n == 4 ? QStringLiteral("当前工作区已经具备交付包基础，可以在客户复盘时围绕更多内容额度、AI 调用额度、线索容量和多模型路由做续费/加购表达。")
                : QStringLiteral("先补齐缺口再谈续费：客户需要看到模型入口、业务闭环、SOP 和本地证据同时成立，套餐升级才有明确价值锚点。");
}

QString BillingLogic::deliveryValueLabel(const Json& b) {
  if (hasModelBinding(b)) return QStringLiteral("模型入口已可交付");
  return paused(b) ? QStringLiteral("模型入口暂停中") : QStringLiteral("模型入口待补齐");
}

QString BillingLogic::deliveryValueDescription(const Json& b, int n) {
  if (hasModelBinding(b) && n == 4) {
    return QStringLiteral("当前套餐、额度、模型中台和 Connector 证据链已经组合成可收费交付包：客户工作区有独立模型入口、有内容到线索的业务闭环、有 SOP 执行证据，也有本地文件和报告可回查。");
  }
  if (hasModelBinding(b)) {
    return QStringLiteral("当前套餐、额度和工作区模型绑定已经能支撑内容生产、线索跟进与本地 Connector 交付回查。继续补齐业务闭环、运营 SOP 或 Connector 后，就能把它包装为“每个客户工作区都有自己的模型中台和交付边界”。");
  }
  return QStringLiteral("当前套餐页已经能展示额度和链路价值，但模型绑定还未完全可用。补齐后，内容生成、线索跟进和本地导出才会从页面功能升级成可持续交付的工作区能力。");
}

double BillingLogic::usageFraction(int64_t used, int64_t limit) {
  // The early return avoids a division by 0. Use beyond the limit is capped: 150 of 100 gives 1.5,
  // then 1.0.
  if (limit <= 0) return 0;
  return std::clamp(static_cast<double>(used) / static_cast<double>(limit), 0.0, 1.0);
}

const std::vector<GatewayProvider>& gatewayProviders() {
  // Built on the first call and kept for the life of the program, so the pointers
  // gatewayProvider() hands out stay valid. The built-in address is read once, at that moment.
  static const std::vector<GatewayProvider> table{
      {"orbilune", u"OrbiLune 内置中转站", core::modelGatewayUrl(),
       {QStringLiteral("claude-3-5-sonnet"), QStringLiteral("MiniMax-M2.7")}},
      {"openai", u"OpenAI / new-api", QStringLiteral("https://api.openai.com/v1"),
       {QStringLiteral("claude"), QStringLiteral("claude-opus-4-7")}},
      {"claude", u"Claude / sun2api", QStringLiteral("https://api.anthropic.com"),
       {QStringLiteral("claude-opus-4-7"), QStringLiteral("claude-sonnet-4-6"), QStringLiteral("claude-3-5-sonnet")}},
      {"custom", u"自定义完整端点", QString(), {}},
  };
  return table;
}

const GatewayProvider* gatewayProvider(const QString& key) {
  for (const GatewayProvider& p : gatewayProviders()) {
    if (key == QLatin1String(p.key)) return &p;
  }
  return nullptr;
}

GatewayForm GatewayLogic::hydrateForm(const Json& b) {
  GatewayForm f;
  // An empty provider, routing mode or status leaves GatewayForm's defaults in place, while the
  // address and model texts are taken over even when empty.
  if (const QString p = BillingLogic::text(b, "provider"); !p.isEmpty()) f.provider = p;
  f.baseUrl = BillingLogic::text(b, "base_url");
  f.defaultModel = BillingLogic::text(b, "default_model");
  f.availableModels = BillingLogic::text(b, "available_models");
  if (const QString r = BillingLogic::text(b, "routing_mode"); !r.isEmpty()) f.routingMode = r;
  if (const QString s = BillingLogic::text(b, "status"); !s.isEmpty()) f.status = s;
  return f;
}

GatewayForm GatewayLogic::onProviderChanged(const GatewayForm& form, const QString& provider) {
  GatewayForm f = form;
  const GatewayProvider* old = gatewayProvider(form.provider);
  const GatewayProvider* next = gatewayProvider(provider);
  f.provider = provider;
  const QString oldBase = old ? old->baseUrl : QString();
  // Going from "openai" to "custom" empties the address if it is still the "openai" default and
  // keeps a typed one. An unknown key acts like a provider without defaults.
  if (f.baseUrl.isEmpty() || f.baseUrl == oldBase) f.baseUrl = next ? next->baseUrl : QString();
  if (next && !next->models.empty()) {
    // A model counts as the user's own when it is filled in and absent from the old provider's
    // list; otherwise the new provider's first model replaces it. When the new list is empty, as
    // for "custom", the model stays as it is.
    const bool ownModel = !f.defaultModel.isEmpty() &&
                          !(old && std::find(old->models.begin(), old->models.end(), f.defaultModel) != old->models.end());
    if (!ownModel) f.defaultModel = next->models.front();
  }
  return f;
}

std::vector<GatewayCheckRow> GatewayLogic::checkRows(const GatewayForm& form, const QString& typedKey, const Json& b) {
  const GatewayProvider* p = gatewayProvider(form.provider);
  // A managed key passes without typing. The row tells whether a key was typed, not its text, so
  // the key stays out of the rows the page keeps and shows.
  const bool managed = BillingLogic::text(b, "key_status") == u"managed";
  auto filled = [](const QString& v) { return v.isEmpty() ? QStringLiteral("未填写") : v; };
  return {
      {QStringLiteral("服务提供商"), !form.provider.isEmpty(), p ? QString::fromUtf16(p->label) : form.provider},
      {QStringLiteral("Base URL"), !form.baseUrl.trimmed().isEmpty(), filled(form.baseUrl)},
      {QStringLiteral("默认模型"), !form.defaultModel.trimmed().isEmpty(), filled(form.defaultModel)},
      {QStringLiteral("API Key"), managed || !typedKey.trimmed().isEmpty(),
       managed ? QStringLiteral("云端已托管") : typedKey.isEmpty() ? QStringLiteral("未填写") : QStringLiteral("已填写")},
      {QStringLiteral("状态"), form.status == u"active",
       form.status == u"active" ? QStringLiteral("启用中") : QStringLiteral("已停用")},
  };
}

QString GatewayLogic::keyFieldLabel(const Json& b) {
  return BillingLogic::text(b, "key_status") == u"managed" ? QStringLiteral("API Key（已保存，留空保留原值）")
                                                           : QStringLiteral("API Key");
}

}  // namespace orbilune::app::screens
