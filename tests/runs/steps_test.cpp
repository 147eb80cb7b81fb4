// Which entry each run takes, the file name a pass shows and the console form of
// the progress map.
#include <gtest/gtest.h>

#include "view/new/run_steps.hpp"

namespace {

using model::data::ProjectEntries;
using namespace view::new_;

enum Flag : unsigned { uploaded = 1, auto_name = 2, processing = 4, name_saved = 8, marked = 16 };

ProjectEntries with(unsigned flags) {
  ProjectEntries e;
  e.is_uploaded = flags & uploaded;
  e.is_auto_name = flags & auto_name;
  e.is_processing = flags & processing;
  e.is_name_saved = flags & name_saved;
  e.is_marked = flags & marked;
  return e;
}

TEST(RunChoice, EachRunTakesItsOwnStates) {
  struct Case {
    unsigned flags;
    bool upload, identify, mark;
  } cases[] = {
      {0, true, false, false},                                 // just added
      {uploaded, false, true, false},                          // waits for identify
      {uploaded | processing, false, false, false},            // another run has it
      {auto_name | name_saved, false, false, true},            // named by the service
      {name_saved, false, false, true},                        // named by the teacher: marked, never sent again
      {name_saved | marked, false, false, false},              // marked without an automatic name
      {auto_name | name_saved | marked, false, false, false},  // done
      {processing, false, false, false},
      {name_saved | processing, false, false, false},
      {uploaded | name_saved, false, false, true},             // a saved name is not guessed again
      {marked, false, false, false},                           // only the row's actions send it again
      {uploaded | marked, false, false, false},
  };
  for (const auto& c : cases) {
    ProjectEntries e = with(c.flags);
    EXPECT_EQ(wants_upload(e), c.upload) << c.flags;
    EXPECT_EQ(wants_identify(e), c.identify) << c.flags;
    EXPECT_EQ(wants_marking(e), c.mark) << c.flags;
  }
}

TEST(RunChoice, TheFirstMatchInListOrder) {
  lib::util::Submissions list;
  for (unsigned f : {unsigned{uploaded | processing}, unsigned{uploaded}, 0u, unsigned{uploaded}}) {
    ProjectEntries e = with(f);
    e.id = "ATT_" + std::to_string(list.size());
    list.push_back(lib::util::share_entry(e));
  }
  EXPECT_EQ(first_entry(list, wants_identify)->id, "ATT_1");
  EXPECT_EQ(first_entry(list, wants_upload)->id, "ATT_2");
  EXPECT_EQ(first_entry(list, wants_marking), nullptr);
  EXPECT_EQ(first_entry(lib::util::Submissions{}, wants_upload), nullptr);
}

TEST(RunChoice, FileNameOrUnknownFile) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {{"/home/t/Essay 1.docx", "Essay 1.docx"}, {"relative/naïve.pdf", "naïve.pdf"},
               {"/home/t/folder/", "folder"},            {"/home/t/bad\xFF.pdf", "Unknown File"},
               {"/", "Unknown File"},                    {"", "Unknown File"},
               {"/home/t/..", "Unknown File"}};
  for (const auto& c : cases) EXPECT_EQ(entry_file_name(c.path), c.name) << c.path;
}

TEST(RunProgress, ConsoleFormOfTheMap) {
  EXPECT_EQ(progress_console({}), "{}");
  EXPECT_EQ(progress_console({{"ATT_1", {"a \"b\".pdf", 30}}}),
            R"({"ATT_1": ProgressInfo { name: "a \"b\".pdf", progress: 30.0 }})");
  EXPECT_EQ(progress_console({{"ATT_2", {"c.pdf", 33.5}}}), R"({"ATT_2": ProgressInfo { name: "c.pdf", progress: 33.5 }})");
}

}  // namespace
