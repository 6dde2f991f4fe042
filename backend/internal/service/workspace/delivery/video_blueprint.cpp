/*
 * Assembles the JSON plan for producing a short video, and reads such a plan back as a review
 * task. The building half derives shots, materials and subtitles from a topic, script and
 * duration, and lays them out in an ordered "workflow" array. The reading half decodes text
 * leniently, turns the workflow into uniform stage entries, then counts or rolls up their review
 * states. The halves meet only in the JSON keys, so a key renamed on one side must be renamed on
 * the other. No media tool is called here; work that needs one is only described.
 */
#include "internal/service/workspace/delivery/video_blueprint.h"

#include <algorithm>
#include <array>
#include <utility>

#include "pkg/platform/format.h"
#include "pkg/platform/json/util.h"
#include "pkg/platform/text.h"
#include "pkg/platform/utf8.h"

namespace orbilune::service::workspace::delivery {

using Json = nlohmann::json;

namespace {

std::string trimmedField(std::string_view s) { return std::string(platform::trimSpace(s)); }
std::string fieldOr(std::string value, std::string_view fallback) {
  return value.empty() ? std::string(fallback) : value;
}

struct PlannedShot {
  int64_t seconds;
  const char* focus;
};
// The lengths add up to 3 + 8 + 10 + 10 + 9 + 5 = 45 seconds, the longest storyboard
// buildVideoFactoryShots can return. Table order is shot order, so a changed length also moves the
// point where shorter videos are cut.
constexpr std::array<PlannedShot, 6> kShotTable{{{3, "hook"},
                                                 {8, "explain"},
                                                 {10, "scene"},
                                                 {10, "proof"},
                                                 {9, "action"},
                                                 {5, "interaction"}}};

std::string withoutSpaces(std::string s) {
  std::erase(s, ' ');
  return s;
}

// The keys are the stage names that buildVideoFactoryBlueprint writes. A stage without an entry is
// shown under its own key. The array size is fixed, so it has to grow with the table.
std::string stageLabel(const std::string& key) {
  static const std::array<std::pair<const char*, const char*>, 9> labels{{{"topic", "Topic confirmation"},
                                                                          {"script", "Script review"},
                                                                          {"storyboard", "Storyboard review"},
                                                                          {"materials", "Asset license"},
                                                                          {"voiceover", "Voiceover review"},
                                                                          {"subtitles", "Subtitle review"},
                                                                          {"music", "Music license"},
                                                                          {"compose", "Composition spec"},
                                                                          {"review", "Final review"}}};
  for (const auto& [k, label] : labels) {
    if (key == k) return label;
  }
  return key;
}

// The pointer leads into obj and is valid only while obj lives unchanged. Null covers both "not an
// object" and "no such key", so callers can pass decoded input without checking its shape.
const Json* member(const Json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

std::string textOf(const Json& obj, const char* key) { return jsonValueText(member(obj, key)); }

}  // namespace

// Hands out the duration shot by shot from the top of the table. For 15 seconds, the shots of 3
// and 8 fit, the third is cut from 10 to 4, and the fourth would get 0, which ends the loop. For
// 60 seconds all six shots come back, 45 seconds in total. Zero or a negative duration gives an
// empty array.
Json buildVideoFactoryShots(std::string_view topic, std::string_view platform, int64_t duration) {
  Json shots = Json::array();
  int64_t used = 0;
  for (std::size_t i = 0; i < kShotTable.size(); ++i) {
    int64_t seconds = kShotTable[i].seconds;
    if (used + seconds > duration) seconds = duration - used;
    if (seconds <= 0) break;
    used += seconds;
    const int64_t index = static_cast<int64_t>(i) + 1;
    shots.push_back({{"index", index},
                     {"duration", seconds},
                     {"visual_prompt", std::string(platform) + " short-video shot " + std::to_string(index) +
                                           " around " + platform::quote(topic) +
                                           ": realistic clean scene with clear information hierarchy"},
                     {"narration_focus", kShotTable[i].focus},
                     {"caption_style", "large headline + highlighted keywords + bottom safe area"},
                     {"asset_need", "commercially licensed asset or generated visual with recorded source"}});
  }
  return shots;
}

// Makes one caption of each non-blank line. The index is the line's number in the script, not a
// count of captions: "A\n\nB" gives captions 1 and 3.
Json buildVideoFactorySubtitles(std::string_view script) {
  std::string text(script);
  // The search resumes at the replaced spot, and each replacement shortens the text, so the loop
  // ends.
  for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;) text.replace(at, 2, "\n");
  Json subtitles = Json::array();
  int64_t index = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    ++index;
    // After a final line break, start equals the text's size; substr accepts that and gives an
    // empty piece, which is dropped below.
    const std::string line =
        trimmedField(std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (!line.empty()) {
      subtitles.push_back({{"index", index},
                           {"text", line},
                           {"style", "short line breaks, highlight keywords, avoid covering the main subject"}});
    }
    // Tested after the piece is handled, so a last line without a line break still becomes a
    // caption.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return subtitles;
}

// Topic "green tea", platform "web" and category "Food News" give "#greentea #web #shortvideo
// #FoodNews". With a null trend or a blank category the last tag is left out.
std::string videoFactoryTags(std::string_view topic, std::string_view platform,
                             const orbilune::model::TrendItem* trend) {
  std::string tags = "#" + withoutSpaces(std::string(topic)) + " #" + std::string(platform) + " #shortvideo";
  if (trend && !platform::trimSpace(trend->Category).empty()) tags += " #" + withoutSpaces(trend->Category);
  return tags;
}

Json buildVideoFactoryBlueprint(const orbilune::model::TrendItem* trend, const VideoBlueprintInput& in,
                                const orbilune::model::Brand& brand, const std::string& generatedAt) {
  // These four options are trimmed before their defaults apply, so blanks count as unset. Topic,
  // platform, aspect ratio, duration and batch count go into the document as given.
  const std::string language = fieldOr(trimmedField(in.language), "zh-CN");
  const std::string voice = fieldOr(trimmedField(in.voice), "natural_female");
  const std::string generationMode = fieldOr(trimmedField(in.generationMode), "storyboard_only");
  const std::string materialMode = fieldOr(trimmedField(in.materialMode), "licensed_or_generated");
  // The text settled here feeds the script, voiceover and subtitle stages, so the three agree. The
  // default has two line breaks and therefore becomes three captions.
  std::string script = trimmedField(in.script);
  if (script.empty()) {
    script = "First three seconds: why is " + in.topic +
             " suddenly trending?\nBody: explain the relationship between this topic and " + brand.Audience +
             " through three concrete scenarios.\nEnding: invite the audience to comment with their account "
             "direction for a follow-up content angle.";
  }
  const Json shots = buildVideoFactoryShots(in.topic, in.platform, in.durationSeconds);
  Json materials = Json::array();
  // Each shot gets one material, tied to it by shot_index and searched for with the shot's own
  // visual prompt.
  for (const Json& shot : shots) {
    materials.push_back({{"shot_index", shot["index"]},
                         {"type", "image_or_clip"},
                         {"query", shot["visual_prompt"]},
                         {"license", "commercial_required"},
                         {"status", "pending_adapter"}});
  }
  // With a trend this block is replaced whole, so "source" appears only for a topic that came
  // without one.
  Json trendBlock = Json{{"source", "manual_topic"}};
  if (trend) {
    trendBlock = Json{{"id", trend->ID},           {"platform", trend->Platform}, {"keyword", trend->Keyword},
                      {"title", trend->Title},     {"category", trend->Category}, {"heat_score", trend->HeatScore},
                      {"summary", trend->Summary}, {"risk_level", trend->RiskLevel}};
  }
  // Order matters: videoTaskStages numbers the stages by their place in this array. The first
  // three are "ready" because their output is complete here. No review_status is written, so a
  // fresh blueprint reads back with every stage pending review.
  Json workflow = Json::array();
  workflow.push_back({{"stage", "topic"}, {"status", "ready"}, {"output", in.topic}});
  workflow.push_back({{"stage", "script"}, {"status", "ready"}, {"output", script}});
  workflow.push_back({{"stage", "storyboard"}, {"status", "ready"}, {"output", shots}});
  workflow.push_back({{"stage", "materials"}, {"status", "planned"}, {"mode", materialMode}, {"output", materials}});
  workflow.push_back({{"stage", "voiceover"},
                      {"status", "planned"},
                      {"voice", voice},
                      {"output",
                       {{"text", script},
                        {"target_duration", in.durationSeconds},
                        {"pace", "210-260 Chinese characters per minute, suitable for short-video narration"},
                        {"emotion", "credible, light, and not overly salesy"},
                        {"status", "pending_adapter"},
                        {"authorization", "voice authorization must be recorded"},
                        {"fallback_package", "if no TTS adapter is available, output narration copy for manual recording"}}}});
  workflow.push_back({{"stage", "subtitles"}, {"status", "planned"}, {"output", buildVideoFactorySubtitles(script)}});
  workflow.push_back({{"stage", "music"},
                      {"status", "planned"},
                      {"output",
                       {{"mood", "light but not overhyped"},
                        {"volume", "-18 LUFS"},
                        {"license", "commercial license required"}}}});
  workflow.push_back({{"stage", "compose"},
                      {"status", "pending_adapter"},
                      {"mode", generationMode},
                      {"output",
                       {{"platform", in.platform},
                        {"aspect_ratio", in.aspectRatio},
                        {"duration_seconds", in.durationSeconds},
                        {"resolution", "1080x1920"},
                        {"fps", 30},
                        {"format", "mp4"},
                        {"subtitle", "burned_in_and_srt"},
                        {"cover", "first_frame_or_generated_thumbnail"},
                        {"status", "pending_ffmpeg_or_moviepy_adapter"}}}});
  // The output is a checklist for a person. This status is the stage's own and separate from
  // review_status, the field that the summary and the roll-up read.
  workflow.push_back({{"stage", "review"},
                      {"status", "pending_user_review"},
                      {"output", Json::array({"confirm asset license", "confirm facts and sensitive wording",
                                              "confirm platform account", "publish only after user approval"})}});
  Json slots = Json::array();
  for (const auto& [slot, candidate] :
       std::array<std::pair<const char*, const char*>, 5>{{{"material_search", "Pexels/Pixabay/self media asset library adapter"},
                                                           {"tts_voiceover", "Piper/Chatterbox/cloud TTS adapter"},
                                                           {"subtitle_generate", "SRT generator/faster-whisper adapter"},
                                                           {"video_compose", "FFmpeg/MoviePy adapter"},
                                                           {"video_generate", "Sora/Runway/Luma/Kling/Wan/ComfyUI adapter"}}}) {
    slots.push_back({{"slot", slot}, {"candidate", candidate}});
  }
  // videoTaskSummary reads "topic" and videoTaskStages reads "workflow" from this object, so those
  // two keys must keep their names. The time is passed in, so equal arguments give an equal
  // document.
  return Json{{"version", "2026-05-money-printer-inspired"},
              {"generated_at", generatedAt},
              {"topic", in.topic},
              {"platform", in.platform},
              {"aspect_ratio", in.aspectRatio},
              {"duration_seconds", in.durationSeconds},
              {"batch_count", in.batchCount},
              {"language", language},
              {"brand",
               {{"id", brand.ID}, {"name", brand.Name}, {"positioning", brand.Positioning}, {"audience", brand.Audience}}},
              {"trend", trendBlock},
              {"workflow", workflow},
              {"adapter_slots", slots}};
}

std::string blueprintJsonText(const Json& blueprint) { return platform::json::dumpJsonIndented(blueprint); }

// The result is for people to read: with text ahead of the JSON, decodeVideoFactoryBlueprint would
// return an empty object for it.
std::string videoManualPackage(const std::string& package, const Json& blueprint) {
  return package + "\n\n一体化视频流水线蓝图\n" + blueprintJsonText(blueprint);
}

Json decodeVideoFactoryBlueprint(std::string_view body) {
  const std::string_view text = platform::trimSpace(body);
  if (text.empty()) return Json::object();
  // The false turns parse exceptions off, so malformed text gives a discarded value. That fails
  // is_object just as an array or a number does, and all of them end as an empty object.
  Json parsed = Json::parse(text, nullptr, false);
  return parsed.is_object() ? parsed : Json::object();
}

// A string comes out without its quotes, other values as their JSON text. A null pointer and a
// JSON null both read as "", which lets fieldOr supply a default.
std::string jsonValueText(const Json* v) {
  if (!v || v->is_null()) return "";
  if (v->is_string()) return v->get<std::string>();
  return platform::json::dumpJson(*v);
}

// Gives each stage the same fields, with defaults for what is absent. The functions below depend
// on this: they read label and review_status as strings without checking that they are there.
Json videoTaskStages(const Json& blueprint) {
  Json stages = Json::array();
  const Json* workflow = member(blueprint, "workflow");
  if (!workflow || !workflow->is_array()) return stages;
  int64_t index = 0;
  for (const Json& item : *workflow) {
    // Counted before the skip, so the index stays the place in the workflow: an object, a number
    // and an object give entries 1 and 3.
    ++index;
    if (!item.is_object()) continue;
    const std::string key = textOf(item, "stage");
    const Json* output = member(item, "output");
    // review_status is trimmed because it is later compared exactly with "approved" and
    // "changes_requested". The untouched entry is kept under "raw".
    stages.push_back({{"index", index},
                      {"stage", key},
                      {"label", stageLabel(key)},
                      {"status", fieldOr(textOf(item, "status"), "pending")},
                      {"review_status", fieldOr(trimmedField(textOf(item, "review_status")), "pending")},
                      {"review_note", textOf(item, "review_note")},
                      {"reviewed_at", textOf(item, "reviewed_at")},
                      {"output", output ? *output : Json(nullptr)},
                      {"raw", item}});
  }
  return stages;
}

VideoTaskSummary videoTaskSummary(const Json& blueprint, const orbilune::model::PublishJob& job,
                                  const orbilune::model::ContentAsset& asset) {
  const Json stages = videoTaskStages(blueprint);
  VideoTaskSummary s{.Asset = asset,
                     .ID = job.ID,
                     .Job = job,
                     .Platform = job.Platform,
                     .PublishStatus = job.PublishStatus,
                     .ReviewStatus = job.ReviewStatus,
                     .StageCount = static_cast<int64_t>(stages.size()),
                     .Title = job.Title.empty() ? asset.Title : job.Title,
                     .Topic = textOf(blueprint, "topic"),
                     .UpdatedAt = job.UpdatedAt};
  for (const Json& e : stages) {
    const std::string& review = e["review_status"].get_ref<const std::string&>();
    if (review == "approved") ++s.ApprovedCount;
    if (review == "changes_requested") ++s.ChangesCount;
  }
  // The zero test prevents a division by zero. Multiplying first keeps the whole percentage: 4 of
  // 9 stages give 400 / 9 = 44, and 100 is reached only when every stage is approved.
  s.Progress = s.StageCount == 0 ? 0 : s.ApprovedCount * 100 / s.StageCount;
  return s;
}

// Two stages read as "Topic confirmation=approved; Script review=pending". It expects entries made
// by videoTaskStages.
std::string videoTaskReviewSummary(const Json& stages) {
  std::string out;
  for (const Json& e : stages) {
    if (!out.empty()) out += "; ";
    out += e["label"].get<std::string>() + "=" + e["review_status"].get<std::string>();
  }
  return out;
}

StageRollup rollUpVideoStages(const Json& stages) {
  // An empty list starts as not approved, so a task without stages ends as pending review.
  bool allApproved = !stages.empty();
  for (const Json& e : stages) {
    const std::string& review = e["review_status"].get_ref<const std::string&>();
    // One requested change outweighs any number of approvals, wherever it stands, so the loop can
    // return at once. Approval has to wait until every stage has been seen.
    if (review == "changes_requested") return {"changes_requested", "draft", false};
    if (review != "approved") allApproved = false;
  }
  if (allApproved) return {"approved", "ready", true};
  return {"pending_review", "draft", false};
}

}  // namespace orbilune::service::workspace::delivery
