#pragma once
// The policy document that tells a client where the local video tools, model
// weights and adapters may be downloaded from: built from the downloads
// settings the server read at start-up. The server downloads none of it.

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "internal/config/config.h"
#include "pkg/platform/json/field.h"

namespace orbilune::handler {

// A source as the document writes it: the record's own field names.
struct DownloadSourceDoc {
  std::string ID;
  std::string Name;
  std::string Type;
  std::string BaseURL;
  std::string ManifestURL;
  std::string AuthMode;
  std::int64_t Priority = 0;
  bool Enabled = false;
  std::string Notes;

  static constexpr auto fields() {
    namespace json = platform::json;
    using S = DownloadSourceDoc;
    return std::tuple{json::field("ID", &S::ID),
                      json::field("Name", &S::Name),
                      json::field("Type", &S::Type),
                      json::field("BaseURL", &S::BaseURL),
                      json::field("ManifestURL", &S::ManifestURL),
                      json::field("AuthMode", &S::AuthMode),
                      json::field("Priority", &S::Priority),
                      json::field("Enabled", &S::Enabled),
                      json::field("Notes", &S::Notes)};
  }
};

// The composed objects keep their keys in sorted order.
struct DownloadPolicyDoc {
  bool AllowOSS = false;
  std::vector<std::string> BlockedDomains;
  std::string CacheDir;
  std::string Preferred;
  std::vector<std::string> Rules;
  bool VerifySHA256 = false;

  static constexpr auto fields() {
    namespace json = platform::json;
    using P = DownloadPolicyDoc;
    return std::tuple{json::field("allow_oss", &P::AllowOSS),
                      json::field("blocked_domains", &P::BlockedDomains),
                      json::field("cache_dir", &P::CacheDir),
                      json::field("preferred", &P::Preferred),
                      json::field("rules", &P::Rules),
                      json::field("verify_sha256", &P::VerifySHA256)};
  }
};

struct ManifestSchemaDoc {
  std::vector<std::string> OptionalFields;
  std::vector<std::string> RequiredFields;

  static constexpr auto fields() {
    namespace json = platform::json;
    using M = ManifestSchemaDoc;
    return std::tuple{json::field("optional_fields", &M::OptionalFields),
                      json::field("required_fields", &M::RequiredFields)};
  }
};

struct RecommendedPackageDoc {
  std::string ID;
  std::string Reason;
  std::string Type;

  static constexpr auto fields() {
    namespace json = platform::json;
    using R = RecommendedPackageDoc;
    return std::tuple{json::field("id", &R::ID), json::field("reason", &R::Reason), json::field("type", &R::Type)};
  }
};

struct DependencyDownloadSourcesDoc {
  ManifestSchemaDoc ManifestSchema;
  DownloadPolicyDoc Policy;
  std::vector<RecommendedPackageDoc> RecommendedPackages;
  std::vector<DownloadSourceDoc> Sources;

  static constexpr auto fields() {
    namespace json = platform::json;
    using D = DependencyDownloadSourcesDoc;
    return std::tuple{json::field("manifest_schema", &D::ManifestSchema), json::field("policy", &D::Policy),
                      json::field("recommended_packages", &D::RecommendedPackages),
                      json::field("sources", &D::Sources)};
  }
};

// The English table used when the settings hold no source.
std::vector<config::DownloadSourceConfig> builtInDownloadSources();

// The document for these settings: blank texts take their defaults, an
// empty blocked list the default domains unless object storage is allowed,
// and the sources come as given (order kept, disabled ones included), or the
// built-in table when there are none.
DependencyDownloadSourcesDoc dependencyDownloadSources(const config::DownloadsConfig& downloads);

}  // namespace orbilune::handler
