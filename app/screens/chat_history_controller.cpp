/*
 * Holds one ChatHistoryState and changes it by editing a copy and publishing that with setState.
 * Loads cascade: the selected project leads to its days, the first day is picked when none is
 * selected, and that day's text is read. Replies arrive later, so those for days and text are
 * checked against the current selection before they are stored, while the count of loads drops
 * even for a stale one. A search runs beside these loads under its own generation number.
 */
#include "app/screens/chat_history_controller.h"

#include <algorithm>
#include <utility>

#include "app/core/guard.h"

namespace orbilune::app::screens {

using services::ChatLogFileInfo;
using services::ChatLogService;

// One search's working data, shared by its chain of callbacks. Project and query are fixed at the
// start, so a later choice can't mix two projects in one result.
struct ChatHistoryController::SearchRun {
  int generation = 0;
  QString project;
  QString query;
  QList<QDate> days;
  qsizetype next = 0;
  QList<SearchResultItem> hits;
};

ChatHistoryController::ChatHistoryController(ChatLogService& logs, const QString& projectId, QString exportDirectory,
                                             QObject* parent)
    : StateNotifier(ChatHistoryState{.selectedProject = projectId}, parent),
      logs_(logs),
      exportDirectory_(std::move(exportDirectory)) {
  // Opening: both loads at once, as the refresh button does.
  refresh();
}

ChatHistoryController::~ChatHistoryController() = default;

void ChatHistoryController::beginLoad() {
  ChatHistoryState s = state();
  ++s.loads;
  setState(std::move(s));
}

// Returns the edited copy instead of publishing it, so a reply changes the count and its data in
// one setState. Each beginLoad needs one endLoad: two loads at opening count 2, then 1, then 0.
ChatHistoryState ChatHistoryController::endLoad(ChatHistoryState s) const {
  s.loads = std::max(0, s.loads - 1);
  // The first load has ended once nothing it started is in flight.
  if (s.loads == 0) s.firstLoadEnded = true;
  return s;
}

void ChatHistoryController::refresh() {
  loadProjects();
  if (state().selectedProject) loadDays();
}

void ChatHistoryController::loadProjects() {
  beginLoad();
  logs_.listProjects().then(core::Guard(this), [this](const ChatLogService::Call<QStringList>::Outcome& ids) {
    ChatHistoryState s = endLoad(state());
    s.projects = ids.value_or(QStringList());
    const bool pickFirst = !s.selectedProject && !s.projects.isEmpty();
    if (pickFirst) s.selectedProject = s.projects.front();
    setState(std::move(s));
    if (pickFirst) loadDays();
  });
}

void ChatHistoryController::loadDays() {
  if (!state().selectedProject) return;
  const QString project = *state().selectedProject;
  beginLoad();
  logs_.listLogFiles(project).then(
      core::Guard(this), [this, project](const ChatLogService::Call<QList<ChatLogFileInfo>>::Outcome& files) {
        // Counted out before the stale check; otherwise a dropped reply would leave loads above 0
        // and the spinner running.
        ChatHistoryState s = endLoad(state());
        // A project chosen since then has its own list on the way.
        if (s.selectedProject != project) return setState(std::move(s));
        s.days = files.value_or(QList<ChatLogFileInfo>());
        // A failed call has become an empty list, so nothing is picked. A day already selected
        // stays, and its text is not read again.
        const bool pickNewest = !s.days.isEmpty() && !s.selectedDay;
        if (pickNewest) s.selectedDay = s.days.front().date();
        setState(std::move(s));
        if (pickNewest) loadText();
      });
}

// The reply must match both project and day, as two projects can have logs for the same day. A
// failed read counts as empty text.
void ChatHistoryController::loadText() {
  if (!state().selectedProject || !state().selectedDay) return;
  const QString project = *state().selectedProject;
  const QDate day = *state().selectedDay;
  beginLoad();
  logs_.readLog(project, day)
      .then(core::Guard(this), [this, project, day](const ChatLogService::Call<services::ChatLogText>::Outcome& log) {
        ChatHistoryState s = endLoad(state());
        // Only the day still selected is shown.
        if (s.selectedProject == project && s.selectedDay == day) {
          const services::ChatLogText read = log.value_or(services::ChatLogText{});
          s.logText = read.text;
          s.logPartial = read.partial;
        }
        setState(std::move(s));
      });
}

void ChatHistoryController::selectDay(const QDate& day) {
  ChatHistoryState s = state();
  s.selectedDay = day;
  setState(std::move(s));
  loadText();
}

void ChatHistoryController::chooseProject(const QString& projectId) {
  ChatHistoryState s = state();
  s.selectedProject = projectId;
  // With a day still set, loadDays would not pick one from the new project.
  s.selectedDay.reset();
  setState(std::move(s));
  loadDays();
}

void ChatHistoryController::openSearch() {
  ChatHistoryState s = state();
  s.searchOpen = true;
  setState(std::move(s));
}

void ChatHistoryController::search(const QString& query) {
  ChatHistoryState s = state();
  if (!s.selectedProject || query.trimmed().isEmpty()) {
    // Retires a search still running, whose replies would otherwise bring hits back.
    ++searchGeneration_;
    s.searching = false;
    s.hits.clear();
    s.searchOpen = false;
    return setState(std::move(s));
  }
  auto run = std::make_shared<SearchRun>();
  run->generation = ++searchGeneration_;
  run->project = *s.selectedProject;
  run->query = query;
  s.searching = true;
  setState(std::move(s));
  logs_.listLogFiles(run->project)
      .then(core::Guard(this), [this, run](const ChatLogService::Call<QList<ChatLogFileInfo>>::Outcome& files) {
        if (run->generation != searchGeneration_) return;
        for (const ChatLogFileInfo& file : files.value_or(QList<ChatLogFileInfo>())) {
          const std::optional<QDate> day = file.date();
          if (!day) return finishSearch(run, false);
          run->days << *day;
        }
        readNextForSearch(run);
      });
}

// Each reply starts the next read, so a search reads one file at a time. A day that can't be read
// adds no hits, and the chain goes on.
void ChatHistoryController::readNextForSearch(std::shared_ptr<SearchRun> run) {
  if (run->generation != searchGeneration_) return;
  if (run->next >= run->days.size()) return finishSearch(run, true);
  const QDate day = run->days[run->next++];
  logs_.readLog(run->project, day)
      .then(core::Guard(this), [this, run, day](const ChatLogService::Call<services::ChatLogText>::Outcome& log) {
        if (log) run->hits += searchLines(day, log->text, run->query);
        readNextForSearch(run);
      });
}

void ChatHistoryController::finishSearch(const std::shared_ptr<SearchRun>& run, bool ok) {
  if (run->generation != searchGeneration_) return;
  ChatHistoryState s = state();
  s.searching = false;
  if (ok) {
    // Stable, so lines of one day keep their order: a from the 6th, then b and c from the 7th,
    // come out as b, c, a.
    std::stable_sort(run->hits.begin(), run->hits.end(),
                     [](const SearchResultItem& a, const SearchResultItem& b) { return a.day > b.day; });
    s.hits = run->hits;
  } else {
    s.hits.clear();
  }
  setState(std::move(s));
}

void ChatHistoryController::closeSearch() {
  // A reply still on its way now belongs to an older run, say 4 against 5, and is ignored.
  ++searchGeneration_;
  ChatHistoryState s = state();
  s.hits.clear();
  s.searchOpen = false;
  s.searching = false;
  setState(std::move(s));
}

// Hands over the text held in the state and reads nothing anew, so a partial log goes out as the
// part shown.
void ChatHistoryController::exportDay() {
  const ChatHistoryState& s = state();
  if (s.logText.isEmpty() || !s.selectedProject) return;
  const QString day = s.selectedDay ? ChatLogService::formatDay(*s.selectedDay) : QString();
  logs_.exportLog(exportDirectory_, *s.selectedProject, day, s.logText)
      .then(core::Guard(this), [this](const ChatLogService::Call<QString>::Outcome& path) {
        if (path) {
          emit exported(*path);
        } else {
          emit exportFailed(path.error());
        }
      });
}

}  // namespace orbilune::app::screens
