/*
 * Builds two JSON texts about producing videos: a catalog of deployment modes, pipeline stages,
 * adapters and rules, and a shorter plan for one content type. The small helpers each shape one
 * kind of entry, catalog() puts them together, and videoSkillPlan takes the version and the
 * adapter lists from that catalog, so these can't drift apart. The skill names and other texts are
 * written out by hand in both places and must be kept in step. Nothing is stored or looked up: the
 * values are built anew on each call.
 */
#include "internal/service/workspace/delivery/video_skills.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "pkg/platform/json/util.h"

namespace orbilune::service::workspace::delivery {

namespace {

using nlohmann::json;
using Texts = std::vector<std::string>;

// nlohmann makes an object of a braced list only when each element is a pair that starts with a
// string; otherwise the list becomes an array. The Texts arguments are vectors, so they become
// JSON arrays of strings whatever their length.
json deploymentMode(const char* mode, const char* name, Texts bestFor, Texts tradeoffs, Texts adapterAPI) {
  return {{"mode", mode}, {"name", name}, {"best_for", bestFor}, {"tradeoffs", tradeoffs}, {"adapter_api", adapterAPI}};
}

// Exactly one of the catalog's entries, "auto", passes true; keep it so when adding one, since
// nothing here checks it. Take care with the last argument: a string literal there would compile
// and silently turn into true.
json preference(const char* value, const char* label, const char* description, bool isDefault) {
  return {{"value", value}, {"label", label}, {"description", description}, {"default", isDefault}};
}

// Takes the skills as Texts so that a stage with a single skill, such as "brief" with
// video_script, still gives an array of one and not a bare string. Readers can then treat the
// stages alike.
json stage(const char* name, Texts skills, const char* output) {
  return {{"stage", name}, {"skills", skills}, {"output", output}};
}

// Fixes the skill and the deployment for hosted providers; the deployment value equals the
// "hosted_model_api" mode of the catalog, so a rename has to be made in both. Here "skills" is a
// single string, unlike the array a pipeline stage has.
json hosted(const char* provider, const char* docs, const char* fit) {
  return {{"provider", provider},
          {"docs", docs},
          {"skills", "video_generate_api"},
          {"fit", fit},
          {"deployment", "hosted_model_api"}};
}

// Several skills share one string, joined by ", ": ComfyUI's entry names three that way, so a
// reader has to split it. The five parameters have the same type, so swapped arguments compile
// without a word. The deployment names the kind of worker or service and is not one of the
// catalog's deployment modes.
json project(const char* name, const char* repo, const char* skills, const char* fit, const char* deployment) {
  return {{"project", name}, {"repo", repo}, {"skills", skills}, {"fit", fit}, {"deployment", deployment}};
}

// The order counts: JSON arrays keep it, and the plan lists these four ahead of the composition
// tools. json::array states the type outright, so it doesn't hang on how a braced list would be
// read.
json localAdapters() {
  return json::array(
      {project("Wan2.2", "https://github.com/Wan-Video/Wan2.2", "video_generate_local",
               "Local T2V/I2V/TI2V/S2V candidate for high-quality generation.", "local_gpu_worker"),
       project("LTX-Video", "https://github.com/Lightricks/LTX-Video", "video_generate_local",
               "Fast local video generation and ComfyUI workflow candidate.", "local_gpu_worker"),
       project("ComfyUI", "https://github.com/comfyanonymous/ComfyUI",
               "image_generate, video_generate_local, workflow_orchestration",
               "Node-based workflow for composing models, LoRA, ControlNet, and video nodes.",
               "local_gpu_or_http_service"),
       project("diffusers", "https://github.com/huggingface/diffusers", "image_generate, video_generate_local",
               "Unified Hugging Face model wrapper for model-agnostic inference.", "python_worker")});
}

// Covers more than composition: the list also holds the projects for subtitles and voiceover, told
// apart by their "skills" value. Its five entries follow the local ones in the plan.
json composeAdapters() {
  return json::array(
      {project("FFmpeg", "https://github.com/FFmpeg/FFmpeg", "video_compose",
               "Production base for transcoding, stitching, subtitle burn-in, and audio/video packaging.",
               "cli_adapter"),
       project("MoviePy", "https://github.com/Zulko/moviepy", "video_compose",
               "Python scripted editing, titles, stitching, and exports for template videos.", "python_worker"),
       project("faster-whisper", "https://github.com/SYSTRAN/faster-whisper", "subtitle_generate",
               "Accelerated Whisper transcription for subtitles, transcripts, and quality checks.", "python_worker"),
       project("Piper", "https://github.com/rhasspy/piper", "tts_voiceover",
               "Local TTS candidate for low-cost batch narration.", "local_cli_or_service"),
       project("Chatterbox", "https://github.com/resemble-ai/chatterbox", "tts_voiceover",
               "Generated voiceover candidate; voice rights and commercial terms require review.", "python_worker")});
}

// Each top-level entry must stay a key with one value. A single entry of three elements would turn
// the whole catalog into an array, and the at() lookups in videoSkillPlan would then throw. Object
// keys come out sorted and not as written, with "compose_adapters" first, while arrays such as
// "pipeline" keep their order, which is the order of the work. The subtitle and compose outputs
// are Chinese text, so this source has to stay UTF-8, as JSON strings require.
json catalog() {
  return {
      {"version", std::string(kVideoSkillCatalogVersion)},
      {"strategy", "dual_track_model_agnostic_skill_adapters"},
      {"principles",
       Texts{"Prefer mature GitHub projects wrapped as adapters; do not hard-code a single model into the platform.",
             "Support both local generation and managed model APIs, selected by quality, cost, privacy, GPU, and "
             "queue conditions.",
             "LLMs handle scripts, storyboards, visual prompts, and quality review; video model APIs or local "
             "composition engines produce assets.",
             "All video outputs must enter pending_review; public publishing requires user approval."}},
      {"deployment_modes",
       json::array(
           {deploymentMode("hosted_model_api", "Hosted model API generation",
                           {"fast launch", "no local GPU", "burst scaling", "latest commercial model capability"},
                           {"usage-based billing", "async job and callback handling",
                            "assets leave the local environment", "provider rules and availability change quickly"},
                           {"submit_generation", "poll_status", "download_asset", "record_cost", "normalize_error"}),
            deploymentMode("local_model", "Local or private model generation",
                           {"assets stay local", "private customer deployment", "long-term batch cost reduction",
                            "controlled model versions and workflows"},
                           {"high GPU, VRAM, and operations requirements", "model upgrades need maintenance",
                            "concurrency scaling is slower", "higher first deployment cost"},
                           {"enqueue_worker_job", "read_artifact", "record_model_version", "record_gpu_cost",
                            "normalize_error"}),
            deploymentMode("hybrid_compose", "Hybrid generation plus local composition",
                           {"cloud-generated clips", "local FFmpeg or MoviePy composition",
                            "multi-platform export specs", "controlled subtitles and covers"},
                           {"longer pipeline", "asset archiving required",
                            "failure retries and manual patch clips required"},
                           {"collect_clips", "compose_timeline", "burn_subtitles", "export_variants",
                            "attach_to_publish_package"})})},
      {"generation_preferences",
       json::array(
           {preference("auto", "Auto recommendation",
                       "Select local or hosted adapters by quality, cost, privacy, GPU, and queue conditions.", true),
            preference("hosted_model_api", "Prefer hosted model API",
                       "Best for fast launch, no local GPU, and access to current commercial models.", false),
            preference("local_model", "Prefer local or private model",
                       "Best for sensitive assets, private deployment, long-term batch cost reduction, or data "
                       "locality requirements.",
                       false),
            preference("hybrid_compose", "Hosted generation plus local composition",
                       "Generate clips in the cloud, then finish subtitles, covers, and multi-platform exports "
                       "locally.",
                       false),
            preference("storyboard_only", "Storyboard only",
                       "Best when budget is limited or no video file is generated yet; outputs scripts, "
                       "storyboards, and publish packages for manual production.",
                       false)})},
      {"routing_inputs",
       Texts{"workspace video_generation_preference", "account privacy_level", "job budget_limit",
             "target platform aspect_ratio/duration", "available local GPU worker",
             "provider quota and model availability"}},
      {"pipeline",
       json::array(
           {stage("brief", {"video_script"}, "script, hook, and narration structure"),
            stage("storyboard", {"storyboard"}, "shot table, visual prompts, durations, and asset needs"),
            stage("asset", {"asset_search", "image_generate", "video_generate_local", "video_generate_api"},
                  "licensed assets, key frames, and candidate clips"),
            stage("audio", {"tts_voiceover"}, "voiceover, narration, and voice authorization record"),
            stage("subtitle", {"subtitle_generate"}, "SRT 字幕文件、时间轴和平台字幕样式"),
            stage("compose", {"video_compose"}, "成片 MP4、封面和多平台导出版本"),
            stage("review", {"compliance_check"}, "risk report and pre-publish checklist")})},
      {"hosted_api_adapters",
       json::array(
           {hosted("OpenAI Sora", "https://platform.openai.com/docs/guides/video-generation",
                   "High-quality hosted video generation with async status polling and downloadable assets."),
            hosted("Runway API", "https://docs.dev.runwayml.com/",
                   "Commercial video generation API for brand visual and creative workflows."),
            hosted("Luma Dream Machine API", "https://docs.lumalabs.ai/docs/api",
                   "Hosted image-to-video and creative clip generation candidate."),
            hosted("Kling API", "https://app.klingai.com/global/dev/document-api",
                   "Strong Chinese-platform video generation candidate with multiple model choices."),
            hosted("fal.ai", "https://docs.fal.ai",
                   "Unified API access to image, video, and audio models for fast experiments and routing.")})},
      {"local_adapters", localAdapters()},
      {"compose_adapters", composeAdapters()},
      {"selection_rules",
       Texts{"Default to hosted_model_api for fast validation, then move stable high-frequency scenarios to "
             "local_model for cost control.",
             "Use local_model for sensitive customer assets or private delivery; without GPU, generate storyboard "
             "and publish package only.",
             "Prefer hosted APIs or local generators for high-quality generation requirements.",
             "Prefer FFmpeg or MoviePy compose adapters for stable batch template videos.",
             "Record source, version, license, authorization, and generation parameters for assets, voices, and "
             "model weights.",
             "Without GPU or budget, produce scripts, storyboards, covers, and subtitle packages first, then queue "
             "video generation."}}};
}

// Pairs a skill with what it is to do. The catalog's pipeline gives only the names, so the duties
// are found in the plan alone; a name changed there must be changed here too.
json skill(const char* name, const char* duty) { return {{"skill", name}, {"duty", duty}}; }

}  // namespace

// Takes no input and shares no mutable state, so repeated calls give the same text and calls from
// several threads don't disturb each other.
std::string videoSkillCatalog() { return platform::json::dumpJson(catalog()); }

// The content type is only copied into the plan; it is not checked and selects nothing, so two
// types give plans that differ in that one field. createArtifacts calls this with "short_video"
// and returns the text with its result. Building the full catalog first costs some work but gives
// the plan the same version and adapters. The lookups use at(), which throws on an absent key, so
// renaming "version", "local_adapters" or "compose_adapters" in the catalog means changing this
// method as well.
std::string videoSkillPlan(std::string_view contentType) {
  const json cat = catalog();
  // The adapters a plan starts from: the open-source projects, local
  // generators first, then the composition tools.
  json candidates = cat.at("local_adapters");
  // Appends entry by entry, because pushing the whole list would nest it as one element. Four
  // local adapters and five composition ones give nine candidates, with FFmpeg fifth. candidates
  // is a copy, so the catalog stays as it was.
  for (const json& a : cat.at("compose_adapters")) candidates.push_back(a);
  // The eight required skills follow the order of the catalog's pipeline but leave out its two
  // video generation skills, video_generate_local and video_generate_api. The hosted providers are
  // likewise not among the candidates. The endpoint keeps ":workspaceId" as a literal route
  // parameter: it is not filled in here, so whoever calls it must put the id in.
  const json plan{
      {"mode", "pre_publish_skill_chain"},
      {"content_type", std::string(contentType)},
      {"catalog_version", cat.at("version")},
      {"current_stage", "script_and_publish_package"},
      {"review_gate", "user_approval_required_before_public_publish"},
      {"priority", "prefer_mature_github_adapters_before_custom_development"},
      {"catalog_endpoint", "/api/saas/workspaces/:workspaceId/social-ops/video-skill-catalog"},
      {"required_skills",
       json::array(
           {skill("video_script", "Generate short-video scripts, first-three-second hooks, and narration structure."),
            skill("storyboard", "Split shots, visual prompts, pacing, and asset requirements."),
            skill("asset_search", "Search licensed assets and record source, authorization, and risk."),
            skill("image_generate", "Generate covers, key frames, and fallback visuals."),
            skill("tts_voiceover", "Generate voiceover or narration audio and preserve voice authorization records."),
            skill("subtitle_generate", "Generate subtitles, timing tracks, and platform subtitle files."),
            skill("video_compose", "Compose visuals, audio, subtitles, transitions, and export specs."),
            skill("compliance_check",
                  "Check copyright, sensitive wording, exaggerated claims, and platform rules.")})},
      {"github_first_candidates", candidates},
      {"next_steps",
       Texts{"Wrap each GitHub project as an HTTP, MCP, or CLI skill adapter.",
             "Configure public and private skill permission boundaries in the workspace.",
             "Write outputs into publish packages and keep them in pending_review until user approval."}}};
  return platform::json::dumpJson(plan);
}

}  // namespace orbilune::service::workspace::delivery
