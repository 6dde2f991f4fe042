/*
 * Writes delivery reports to disk and keeps the JSON index that lists them. An export creates the
 * folder, reads the index, settles a file name, writes the report and then writes the index back
 * with the new record in front, all but the first step under one process-wide lock. Reading an
 * index gives the same records sorted newest first. The async variants run this work on a pool
 * thread and deliver the outcome on the application's thread. The rest builds file names, time
 * texts and the lines shown or copied for a record.
 */
#include "app/services/report_export_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QThreadPool>

#include <algorithm>
#include <mutex>

#include "app/core/format_date.h"
#include "app/files/capped_file_reader.h"
#include "app/models/json_read.h"
#include "app/services/export_index_reader.h"

namespace orbilune::app::services {

namespace {

// Every index update of this process, whichever page made it.
std::mutex& indexLock() {
  // Created on first use, which the language makes thread-safe. It orders the threads of this
  // process only, not other processes.
  static std::mutex m;
  return m;
}

QString readError(files::FileReadError e, const QString& path) {
  // There is no default, so a compiler can warn when a new error value is added; unreadable leaves
  // the switch for the general text below.
  switch (e) {
    case files::FileReadError::missing:
      return QStringLiteral("找不到文件：") + path;
    case files::FileReadError::notRegularFile:
      return QStringLiteral("不是普通文件：") + path;
    case files::FileReadError::unreadable:
      break;
  }
  return QStringLiteral("无法读取文件：") + path;
}

// The index's JSON: null for a missing or blank file.
std::expected<core::Json, QString> readIndexJson(const QString& path) {
  const files::CappedRead r = files::readCappedFile(path, kExportIndexCap);
  if (!r) {
    // A missing index is the normal state before the first export, so it counts as empty rather
    // than as an error.
    if (r.error() == files::FileReadError::missing) return core::Json(nullptr);
    return std::unexpected(readError(r.error(), path));
  }
  // Checked before parsing, because a cut-off text would otherwise be reported as a JSON syntax
  // error.
  if (r->truncated) return std::unexpected(QStringLiteral("索引文件过大：") + path);
  const QByteArray text = r->bytes.trimmed();
  if (text.isEmpty()) return core::Json(nullptr);
  try {
    // This overload throws on bad JSON; the catch turns the parser's message into the error text,
    // so no exception leaves the function.
    return core::Json::parse(text.constBegin(), text.constEnd());
  } catch (const core::Json::parse_error& e) {
    return std::unexpected(QString::fromUtf8(e.what()));
  }
}

IndexRecords recordsOf(const core::Json& index, const QDateTime& readAt) {
  IndexRecords out;
  // A null index, as readIndexJson gives for a missing file, ends here as an empty list, and so
  // does any JSON that is no array.
  if (!index.is_array()) return out;
  for (const core::Json& item : index) {
    if (item.is_object()) out.push_back(ExportIndexRecord::fromJson(item, readAt));
  }
  return out;
}

// QSaveFile writes to a temporary file and puts it in place on commit. Each early return skips a
// successful commit, so a failed write leaves the earlier file as it was.
std::expected<void, QString> writeWhole(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return std::unexpected(file.errorString());
  if (file.write(bytes) != bytes.size()) return std::unexpected(file.errorString());
  if (!file.commit()) return std::unexpected(file.errorString());
  return {};
}

// Two spaces, keys in record order, UTF-8 as it is, no newline at the end.
QByteArray indexBytes(const IndexRecords& records) {
  core::Json array = core::Json::array();
  for (const ExportIndexRecord& r : records) array.push_back(r.toJson());
  // The replace handler puts a substitute character in place of invalid UTF-8; the default handler
  // would throw here.
  const std::string text = array.dump(2, ' ', false, core::Json::error_handler_t::replace);
  return QByteArray::fromStdString(text);
}

// Runs work on the global pool and posts its outcome to the application object's thread, so done
// completes there and not on the worker. That thread needs a running event loop for the result to
// arrive. What work captures must be held by value, as the caller has moved on by then.
template <class T>
core::Pending<T, QString> onPool(std::function<std::expected<T, QString>()> work) {
  core::Completer<T, QString> done;
  QThreadPool::globalInstance()->start([done, work = std::move(work)]() mutable {
    auto outcome = work();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [done, outcome = std::move(outcome)]() mutable { done.complete(outcome); },
        Qt::QueuedConnection);
  });
  return done.pending();
}

}  // namespace

// Answers true even for a time that can't be parsed, leaving out untouched, so a bad time does not
// cost the whole record. ExportIndexRecord::fromJson fills the gap afterwards.
bool LocalExportTime::read(const core::Json& obj, std::string_view key, std::optional<QDateTime>& out,
                           std::string&) const {
  const core::Json* v = models::rules::member(obj, key);
  if (!v) return true;
  const std::optional<QDateTime> parsed = models::parseIso8601(models::textForm(*v).trimmed().toStdString());
  if (parsed) out = parsed->toLocalTime();
  return true;
}

core::Json LocalExportTime::write(const std::optional<QDateTime>& value) const {
  return value ? core::Json(exportTimeText(*value).toStdString()) : core::Json("");
}

// Never fails: a record that can't be read becomes a default one. On return exportedAt is set in
// every case, and the sort in readIndexRecords relies on that when it dereferences it.
ExportIndexRecord ExportIndexRecord::fromJson(const core::Json& json, const QDateTime& readAt) {
  ExportIndexRecord r = models::readRecord<ExportIndexRecord>(json).value_or(ExportIndexRecord{});
  if (!r.exportedAt) r.exportedAt = readAt.toLocalTime();
  return r;
}

// Blank fields are left out together with their separator: a client and an owner without a period
// give two parts and one dot between them.
QString ExportIndexRecord::deliveryMetaSummary() const {
  if (!isDeliveryReport()) return {};
  QStringList parts;
  if (!clientName.trimmed().isEmpty()) parts << QStringLiteral("客户：") + clientName.trimmed();
  if (!deliveryPeriod.trimmed().isEmpty()) parts << QStringLiteral("周期：") + deliveryPeriod.trimmed();
  if (!ownerName.trimmed().isEmpty()) parts << QStringLiteral("负责人：") + ownerName.trimmed();
  return parts.join(QStringLiteral(" · "));
}

QString ExportIndexRecord::deliveryScopeLine() const {
  if (!isDeliveryReport() || deliveryScope.trimmed().isEmpty()) return {};
  return QStringLiteral("范围：") + deliveryScope.trimmed();
}

QString ExportIndexRecord::acceptanceNotesLine() const {
  if (!isDeliveryReport() || acceptanceNotes.trimmed().isEmpty()) return {};
  return QStringLiteral("复核说明：") + acceptanceNotes.trimmed();
}

// Works for any record, without the report check of the lines above. File name, path, export time
// and index name are in every text; the other fields get a line only when they are not empty.
QString ExportIndexRecord::handoffText() const {
  QStringList lines{QStringLiteral("OrbiLune 客户交付材料"), QStringLiteral("报告文件：") + fileName,
                    QStringLiteral("报告路径：") + filePath};
  if (!clientName.isEmpty()) lines << QStringLiteral("客户名称：") + clientName;
  if (!deliveryPeriod.isEmpty()) lines << QStringLiteral("交付周期：") + deliveryPeriod;
  if (!ownerName.isEmpty()) lines << QStringLiteral("交付负责人：") + ownerName;
  if (!deliveryScope.isEmpty()) lines << QStringLiteral("交付范围：") + deliveryScope;
  if (!acceptanceNotes.isEmpty()) lines << QStringLiteral("复核说明：") + acceptanceNotes;
  lines << QStringLiteral("导出时间：") + core::formatDate(exportedAt);
  lines << QStringLiteral("交付索引：delivery_reports_index.json");
  return lines.join(QLatin1Char('\n'));
}

// Gives, for example, 2024-03-05T09:07:02.015. No zone is written, so the value is converted to
// local time first; LocalExportTime::write stores this form in the index.
QString exportTimeText(const QDateTime& local) {
  return local.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// Precise to the minute only: 09:07:02 and 09:07:58 both give 0907. Two exports for one client and
// period in that minute therefore get the same name, which writeReportExport uses to replace the
// first.
QString fileStamp(const QDateTime& local) { return local.toLocalTime().toString(QStringLiteral("yyyyMMdd_HHmm")); }

// Makes a text usable as part of a file name. A run of blanks becomes one underscore and each
// refused or control character one of its own, so "ACME  / Co" gives "ACME___Co".
QString safeFileSegment(const QString& text) {
  static const QString refused = QStringLiteral("<>:\"/\\|?*");
  QString out;
  bool inBlank = false;
  for (const QChar c : text) {
    if (c.isSpace()) {
      if (!inBlank) out += QLatin1Char('_');
      inBlank = true;
      continue;
    }
    inBlank = false;
    out += (refused.contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7F) ? QChar(u'_') : c;
  }
  out = out.trimmed();
  // Whole characters only: a surrogate pair is kept or dropped together.
  QString capped;
  qsizetype bytes = 0;
  for (qsizetype i = 0; i < out.size();) {
    // A high surrogate takes the unit after it along, so a character outside the basic plane is
    // measured and copied as one piece.
    const qsizetype n = (out[i].isHighSurrogate() && i + 1 < out.size()) ? 2 : 1;
    const QString piece = out.mid(i, n);
    const qsizetype size = piece.toUtf8().size();
    // The cap counts UTF-8 bytes, not characters: at 3 bytes each, 33 Chinese characters make 99
    // and the 34th would reach 102, so it is dropped.
    if (bytes + size > 100) break;
    capped += piece;
    bytes += size;
    i += n;
  }
  // Reached with nothing only for an empty text, as blanks have already become an underscore.
  return capped.isEmpty() ? QStringLiteral("delivery") : capped;
}

// With both segments at their cap the name has 16 + 13 + 1 + 100 + 1 + 100 + 3 = 234 bytes, below
// the 255 that common file systems allow. Raising the cap in safeFileSegment uses up that room
// twice.
QString reportFileName(const QDateTime& local, const QString& clientName, const QString& deliveryPeriod) {
  return QStringLiteral("delivery_report_") + fileStamp(local) + QLatin1Char('_') + safeFileSegment(clientName) +
         QLatin1Char('_') + safeFileSegment(deliveryPeriod) + QStringLiteral(".md");
}

std::expected<IndexRecords, QString> readIndexRecords(const QString& path, const QDateTime& readAt) {
  auto json = readIndexJson(path);
  if (!json) return std::unexpected(json.error());
  IndexRecords records = recordsOf(*json, readAt);
  // Newest first. The stable sort keeps file order for equal times, which matters for records
  // without a time: they all carry the same readAt.
  std::stable_sort(records.begin(), records.end(), [](const ExportIndexRecord& a, const ExportIndexRecord& b) {
    return *a.exportedAt > *b.exportedAt;
  });
  return records;
}

std::expected<ExportIndexRecord, QString> writeReportExport(ReportExportWrite write) {
  if (!QDir().mkpath(write.directory)) return std::unexpected(QStringLiteral("无法创建目录：") + write.directory);
  const QDir dir(write.directory);
  const QString indexPath = dir.filePath(QString::fromLatin1(kDeliveryReportsIndexName));
  // Held from reading the index to writing it back. Without it, two exports on pool threads could
  // read the same list, and the later write would lose the other's record.
  std::lock_guard lock(indexLock());
  // A read error is not returned yet: the report itself is still written, and the error is
  // reported after that.
  auto old = readIndexJson(indexPath);
  const QDateTime now = QDateTime::currentDateTime();
  IndexRecords records = old ? recordsOf(*old, now) : IndexRecords{};

  // The same client and period within one minute replace that report; a file
  // of that name that is no report of the index is kept beside it.
  QString fileName = write.fileName;
  // Compares with native separators because filePath is stored that way. After a failed index read
  // there are no records, so an existing file then counts as not in the index.
  auto isReportAt = [&](const QString& path) {
    return std::any_of(records.begin(), records.end(),
                       [&](const ExportIndexRecord& r) { return r.filePath == path && r.isDeliveryReport(); });
  };
  if (QFileInfo::exists(dir.filePath(fileName)) && !isReportAt(QDir::toNativeSeparators(dir.filePath(fileName)))) {
    // Only the last extension is cut: "a_v1.2.md" becomes "a_v1.2_2.md".
    fileName = QFileInfo(fileName).completeBaseName() + QStringLiteral("_2.md");
  }
  ExportIndexRecord record = std::move(write.record);
  record.fileName = fileName;
  record.filePath = QDir::toNativeSeparators(dir.filePath(fileName));

  if (auto written = writeWhole(record.filePath, write.text.toUtf8()); !written) {
    return std::unexpected(written.error());
  }
  // Stops before the index is touched, so an index that couldn't be read is not replaced by a list
  // with just the new record. The report stays on disk although the caller gets an error.
  if (!old) return std::unexpected(old.error());

  // The new record goes in first, so an older one with the same path is found as seen and dropped;
  // that is how a replaced report keeps a single entry.
  IndexRecords merged{record};
  for (ExportIndexRecord& r : records) {
    // The new record counts towards the cap, so at most kIndexRecordCap - 1 older ones stay, taken
    // in file order.
    if (static_cast<int>(merged.size()) >= kIndexRecordCap) break;
    const bool seen = std::any_of(merged.begin(), merged.end(),
                                  [&](const ExportIndexRecord& m) { return m.filePath == r.filePath; });
    if (!seen) merged.push_back(std::move(r));
  }
  if (auto written = writeWhole(indexPath, indexBytes(merged)); !written) return std::unexpected(written.error());
  return record;
}

core::Pending<IndexRecords, QString> readIndexRecordsAsync(const QString& path) {
  // The path is copied into the task, and the read time is taken when the task runs, not when the
  // call is made.
  return onPool<IndexRecords>([path] { return readIndexRecords(path, QDateTime::currentDateTime()); });
}

core::Pending<ExportIndexRecord, QString> writeReportExportAsync(ReportExportWrite write) {
  return onPool<ExportIndexRecord>([write = std::move(write)] { return writeReportExport(write); });
}

}  // namespace orbilune::app::services
