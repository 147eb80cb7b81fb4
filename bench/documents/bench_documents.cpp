// Adding documents from a generated tree (nested folders, accepted and other
// types) to a list of existing entries, against nftw(FTW_PHYS) with an lstat of
// every entry over the same tree, measured in turns in the same run.
//
//   bench_documents [files] [existing entries] [repetitions]
#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/desktop.hpp"
#include "ui/task.hpp"
#include "view/new/runs.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct PickFolder : platform::Desktop {
  fs::path folder;
  std::optional<fs::path> pick_folder(const std::optional<fs::path>&) override { return folder; }
  std::optional<fs::path> pick_file(std::string_view, std::string_view) override { return std::nullopt; }
  platform::Status open_default(std::string_view) override { return platform::Error{"not here"}; }
};

// files spread over three levels of folders, one in eight of a type that is
// not taken, one in twenty named like an existing entry.
void make_tree(const fs::path& root, std::size_t files) {
  static const char* kTypes[] = {"pdf", "docx", "txt", "PNG", "jpg", "pdf", "docx", "mp4"};
  for (std::size_t i = 0; i < files; ++i) {
    fs::path folder = root / ("year-" + std::to_string(i % 4)) / ("class-" + std::to_string(i % 25)) /
                      ("group-" + std::to_string(i % 10));
    if (i < 1000) fs::create_directories(folder);
    std::string name = i % 20 == 0 ? "old-" + std::to_string(i) + ".pdf"
                                   : "work-" + std::to_string(i) + "." + kTypes[i % 8];
    int fd = ::open((folder / name).c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, "x", 1) != 1) std::exit(1);
    ::close(fd);
  }
}

std::size_t walked = 0;
int count_entry(const char*, const struct stat*, int, struct FTW*) {
  ++walked;
  return 0;
}

template <class Fn>
double ms(Fn&& fn) {
  auto start = Clock::now();
  fn();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t files = argc > 1 ? std::stoul(argv[1]) : 20000;
  const std::size_t existing = argc > 2 ? std::stoul(argv[2]) : 10000;
  const int reps = argc > 3 ? std::stoi(argv[3]) : 5;

  char templ[] = "/tmp/brisklet-bench-docs-XXXXXX";
  const fs::path root = mkdtemp(templ);
  make_tree(root / "tree", files);
  PickFolder desktop;
  desktop.folder = root / "tree";
  platform::set_desktop(&desktop);

  std::vector<model::data::ProjectEntries> before(existing);
  for (std::size_t i = 0; i < existing; ++i)
    before[i].path = "/home/teacher/Submissions/old/old-" + std::to_string(i * 2) + ".pdf";
  const auto shared = lib::util::share_entries(before);

  // The console lines would only measure the terminal.
  const int saved_out = ::dup(1);
  const int null_fd = ::open("/dev/null", O_WRONLY);
  std::vector<double> add, walk;
  std::size_t added = 0;
  for (int i = 0; i < reps + 1; ++i) {  // the first turn warms the caches
    lib::util::SubmissionsSignal list(shared);
    std::fflush(stdout);
    ::dup2(null_fd, 1);
    double a = ms([&] { ui::detached_tasks().spawn(view::new_::add_documents(list), nullptr); });
    std::fflush(stdout);
    ::dup2(saved_out, 1);
    walked = 0;
    double w = ms([&] { nftw(desktop.folder.c_str(), count_entry, 64, FTW_PHYS); });
    added = list.peek().size() - existing;
    if (i > 0) add.push_back(a), walk.push_back(w);
  }
  platform::set_desktop(nullptr);
  fs::remove_all(root);

  const double a = median(add), w = median(walk);
  std::printf("documents: %zu files (%zu walked entries), %zu existing entries, %zu added; median of %d\n", files,
              walked, existing, added, reps);
  std::printf("documents: add_documents %.1f ms, nftw with lstat %.1f ms: ratio %.2f (target at most 1.5)\n", a, w,
              a / w);
  return 0;
}
