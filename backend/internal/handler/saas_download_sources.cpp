/*
 * Turns the downloads settings into the policy document in one pass: the policy values first, then
 * the sources, then a fixed manifest schema and package list. The settings are only read. Defaults
 * are filled in on the document, so each test for an empty value looks at the copy just written.
 * The return type has no room for an error, so a missing setting is replaced or left empty rather
 * than refused.
 */
#include "internal/handler/saas_download_sources.h"

#include <string_view>

#include "pkg/platform/utf8.h"

namespace orbilune::handler {

std::vector<config::DownloadSourceConfig> builtInDownloadSources() {
  return config::defaultDownloadSources(config::SourceTexts::English);
}

DependencyDownloadSourcesDoc dependencyDownloadSources(const config::DownloadsConfig& d) {
  DependencyDownloadSourcesDoc doc;
  doc.Policy.Preferred = std::string(platform::trimSpace(d.preferred));
  // Tested after trimming, so a setting of two spaces becomes "auto" just as an empty one does.
  // Any other word passes through unchecked.
  if (doc.Policy.Preferred.empty()) doc.Policy.Preferred = "auto";
  doc.Policy.CacheDir = std::string(platform::trimSpace(d.cache_dir));
  if (doc.Policy.CacheDir.empty()) doc.Policy.CacheDir = "./downloads";
  doc.Policy.VerifySHA256 = d.verify_sha256;
  doc.Policy.AllowOSS = d.allow_oss;
  doc.Policy.BlockedDomains = d.blocked_domains;
  // Works on the list copied just above. With allow_oss=false and no domains configured the
  // defaults go in; with allow_oss=true the list stays empty. A configured list is kept as it is
  // in both cases.
  if (doc.Policy.BlockedDomains.empty() && !d.allow_oss) doc.Policy.BlockedDomains = config::defaultBlockedDomains();
  doc.Policy.Rules = {
      "Do not depend on Aliyun OSS by default unless allow_oss=true is explicitly configured.",
      "All extra software, model weights, and adapter packages must include sha256, size, version, and license "
      "metadata.",
      "On download failure, fall back by priority and finally allow the user to choose a netdisk or intranet mirror "
      "manually.",
      "Large model weights should use customer intranet mirrors or controlled netdisk; small tools can use GitHub "
      "Releases or the official gateway."};

  // Configured sources replace the built-in table as a whole and are not merged with it: one
  // configured source gives a document with one source.
  const std::vector<config::DownloadSourceConfig> sources = d.sources.empty() ? builtInDownloadSources() : d.sources;
  for (const config::DownloadSourceConfig& s : sources) {
    doc.Sources.push_back({.ID = s.id,
                           .Name = s.name,
                           .Type = s.type,
                           .BaseURL = s.base_url,
                           .ManifestURL = s.manifest_url,
                           .AuthMode = s.auth_mode,
                           .Priority = s.priority,
                           .Enabled = s.enabled,
                           .Notes = s.notes});
  }

  // The schema is information for the reader of the document; nothing in this function checks a
  // manifest against it.
  doc.ManifestSchema.RequiredFields = {"id", "name", "version", "os", "arch", "url", "sha256", "size", "license",
                                       "source"};
  doc.ManifestSchema.OptionalFields = {"mirror_urls", "extract_path", "post_install_check", "min_gpu_vram_gb",
                                       "notes"};
  doc.RecommendedPackages = {
      {.ID = "ffmpeg", .Reason = "Base capability for video composition, transcoding, and subtitle burn-in.",
       .Type = "tool"},
      {.ID = "python-runtime", .Reason = "Required by adapters such as MoviePy, diffusers, and faster-whisper.",
       .Type = "runtime"},
      {.ID = "comfyui", .Reason = "Local image/video generation workflow service.", .Type = "workflow_service"},
      {.ID = "wan2.2-or-ltx-video",
       .Reason = "Local video generation candidate; large files should be mirror-distributed.",
       .Type = "model_weight"},
      {.ID = "faster-whisper", .Reason = "Subtitle and transcript generation.", .Type = "model_or_package"},
  };
  return doc;
}

}  // namespace orbilune::handler
