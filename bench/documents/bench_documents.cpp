// Adding documents from a generated tree (nested folders, accepted and other
// types) to a list of existing entries, against nftw(FTW_PHYS) with an lstat of
// every entry over the same tree, measured in turns in the same run.
//
// The measured figure keeps the memory that a turn frees for the next one, as
// a running program reuses its heap. A second series hands the freed memory
// back to the system before each turn, so that every entry lands on fresh
// pages; it is printed with the page faults of a turn and the cost of one
// fresh page on this machine, which differs much between machines (a virtual
// machine can charge many microseconds for it).
//
//   bench_documents [files] [existing entries] [repetitions]
#include <fcntl.h>
#include <ftw.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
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
#include "measure.hpp"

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

long minor_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Microseconds to touch one page the program never had.
double fresh_page_us() {
  constexpr std::size_t kPages = 4096, kPage = 4096;
  void* block = mmap(nullptr, kPages * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return 0;
  auto* bytes = static_cast<volatile char*>(block);
  const double took = ms([&] {
    for (std::size_t i = 0; i < kPages; ++i) bytes[i * kPage] = 1;
  });
  munmap(block, kPages * kPage);
  return took * 1000 / kPages;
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
  std::size_t added = 0;
  struct Series {
    double add, walk;
    long faults;  // of adding, per turn
  };
  auto turns = [&](bool fresh_memory) {
    std::vector<double> add, walk;
    long faults = 0;
    for (int i = 0; i < reps + 1; ++i) {  // the first turn warms the caches
      if (fresh_memory) malloc_trim(0);
      lib::util::SubmissionsSignal list(shared);
      std::fflush(stdout);
      ::dup2(null_fd, 1);
      const long before_faults = minor_faults();
      double a = ms([&] { ui::detached_tasks().spawn(view::new_::add_documents(list), nullptr); });
      if (i > 0) faults += minor_faults() - before_faults;
      std::fflush(stdout);
      ::dup2(saved_out, 1);
      walked = 0;
      double w = ms([&] { nftw(desktop.folder.c_str(), count_entry, 64, FTW_PHYS); });
      added = list.peek().size() - existing;
      if (i > 0) add.push_back(a), walk.push_back(w);
    }
    return Series{bench::median(add), bench::median(walk), faults / reps};
  };
  // Freed memory stays with the program (below these sizes nothing is handed
  // back, and no block gets pages of its own).
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  const Series kept = turns(false);
  mallopt(M_TRIM_THRESHOLD, 128 << 10);
  const Series fresh = turns(true);
  platform::set_desktop(nullptr);
  fs::remove_all(root);

  std::printf("documents: %zu files (%zu walked entries), %zu existing entries, %zu added; median of %d\n", files,
              walked, existing, added, reps);
  std::printf("documents: add_documents %.1f ms, nftw with lstat %.1f ms: ratio %.2f (target at most 1.5)\n",
              kept.add, kept.walk, kept.add / kept.walk);
  std::printf(
      "documents: on fresh pages: add_documents %.1f ms (%ld page faults), nftw with lstat %.1f ms: ratio %.2f; "
      "one fresh page costs %.1f us here\n",
      fresh.add, fresh.faults, fresh.walk, fresh.add / fresh.walk, fresh_page_us());
  return 0;
}
