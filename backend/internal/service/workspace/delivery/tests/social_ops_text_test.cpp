// The shared text routines of the social-operations routes: which content
// types count as video, and which line of a model's answer a label takes.

#include <gtest/gtest.h>

#include <string>

#include "internal/service/workspace/delivery/social_ops_text.h"

namespace orbilune::service::workspace::delivery {
namespace {

TEST(SocialOpsText, OnlyVideoAndShortVideoInAnyCaseAndPaddingAreVideo) {
  for (const char* yes : {"video", "short_video", " VIDEO ", "Short_Video", "\tvideo\n", "\u3000video"}) {
    EXPECT_TRUE(isVideoContentType(yes)) << yes;
  }
  for (const char* no : {"", "post", "short video", "short-video", "videos", "v ideo", "视频"}) {
    EXPECT_FALSE(isVideoContentType(no)) << no;
  }
}

TEST(SocialOpsText, TheFirstLineWithTheLabelAndAnAsciiMarkGivesItsTrimmedRest) {
  struct Case {
    const char* text;
    const char* label;
    std::string want;
  };
  const Case cases[] = {
      {"Title: 新标题\nCover copy: 封面", "Title", "新标题"},
      {"Title: 新标题\nCover copy: 封面", "Cover copy", "封面"},
      {"intro\n   Title-  dash form  \r\nTitle: later", "Title", "dash form"},
      {"Title-a:b", "Title", "a:b"},          // the first mark ends the label
      {"Title:- x", "Title", "- x"},          // ":" is tried first
      {"标题：全角", "标题", ""},             // only the ASCII marks count
      {"标题: 中文", "标题", "中文"},
      {"title: lower", "Title", ""},          // letter case counts
      {"Title : spaced", "Title", ""},        // the mark follows the label directly
      {"Titles: plural", "Title", ""},
      {"Subtitle: x\nTitle:", "Title", ""},   // a bare label gives its empty rest
      {"", "Title", ""},
      {"Title", "Title", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(extractLabeledLine(c.text, c.label), c.want) << c.text << " / " << c.label;
  }
}

}  // namespace
}  // namespace orbilune::service::workspace::delivery
