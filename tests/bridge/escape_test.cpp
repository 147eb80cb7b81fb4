/*
 * Checks the escaping helpers against fixed text. Each case row gives one input and its expected
 * form inside a single-quoted, a double-quoted and a template literal, so each helper is shown to
 * escape only its own syntax. The HTML helper is checked on markup characters, on an existing
 * reference and on plain path text.
 */
#include <gtest/gtest.h>

#include "lib/util/bridge/escape.hpp"

namespace {

using lib::util::escape_double_quoted;
using lib::util::escape_html;
using lib::util::escape_single_quoted;
using lib::util::escape_template;

const std::string kLs = "\xE2\x80\xA8";  // U+2028
const std::string kPs = "\xE2\x80\xA9";  // U+2029

struct Case {
  std::string text;
  std::string single_quoted;
  std::string double_quoted;
  std::string template_literal;
};

TEST(Escape, EachLiteralKindEscapesItsOwnSyntaxOnly) {
  // In the template column only a `$` directly before `{` gets a backslash, so "$${" becomes
  // "$\${" and a lone or trailing `$` stays. CR becomes \r there while LF stays raw. For "\'" the
  // backslash is doubled first and then the quote is escaped, giving three backslashes and a quote
  // in the single-quoted column.
  const Case cases[] = {
      {"plain /Users/x/My Work.vxp", "plain /Users/x/My Work.vxp", "plain /Users/x/My Work.vxp",
       "plain /Users/x/My Work.vxp"},
      {"it's", "it\\'s", "it's", "it's"},
      {"say \"hi\"", "say \"hi\"", "say \\\"hi\\\"", "say \"hi\""},
      {"C:\\dir\\", "C:\\\\dir\\\\", "C:\\\\dir\\\\", "C:\\\\dir\\\\"},
      {"a\nb\r\nc", "a\\nb\\r\\nc", "a\\nb\\r\\nc", "a\nb\\r\nc"},
      {"x" + kLs + "y" + kPs, "x\\u2028y\\u2029", "x\\u2028y\\u2029", "x" + kLs + "y" + kPs},
      {"`${a}` $b {c}", "`${a}` $b {c}", "`${a}` $b {c}", "\\`\\${a}\\` $b {c}"},
      {"\\'", "\\\\\\'", "\\\\'", "\\\\'"},
      {"$${", "$${", "$${", "$\\${"},
      {"ends with $", "ends with $", "ends with $", "ends with $"},
      {"é – 漢字", "é – 漢字", "é – 漢字", "é – 漢字"},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    // One loop checks every row, so the trace names the input of whichever row fails.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(escape_single_quoted(c.text), c.single_quoted);
    EXPECT_EQ(escape_double_quoted(c.text), c.double_quoted);
    EXPECT_EQ(escape_template(c.text), c.template_literal);
  }
}

TEST(Escape, HtmlTurnsMarkupCharactersIntoReferences) {
  EXPECT_EQ(escape_html("<b>Tom & \"Jerry\" 'n' co</b>"),
            "&lt;b&gt;Tom &amp; &quot;Jerry&quot; &#39;n&#39; co&lt;/b&gt;");
  // An existing reference is not recognised: its ampersand is escaped again.
  EXPECT_EQ(escape_html("&amp;"), "&amp;amp;");
  EXPECT_EQ(escape_html("/home/ana/Class 1.vxp"), "/home/ana/Class 1.vxp");
}

}  // namespace
