// The change-list records' own behaviour: constructors, descriptions and AddFiles.
#include <gtest/gtest.h>

#include <stdexcept>

#include "data/changelist/ChangeList.h"

namespace {

using ChangeList::FileCollection;
using ChangeList::TextArray;
using Texts = std::vector<ChangeList::SharedText>;

// AddFiles changes only the Files array; the collection's folders and extensions must come through
// untouched.
TEST(ChangeListTest, AddFilesAppendsOnlyNewEntries) {
  struct Case {
    const char* what;
    TextArray before;
    Texts added;
    TextArray after;
  };
  // An entry is appended only if the array does not hold it yet, counting those added earlier in
  // the same call. In the first case "a" is present, "b" is appended and the second "a" is
  // dropped, giving a, c, b. Repeats that were there before are not cleaned up. A null array
  // becomes a real one only when something is added.
  const std::vector<Case> cases = {
      {"new entries in order, repeats dropped", Texts{"a", "c"}, {"a", "b", "a"}, Texts{"a", "c", "b"}},
      {"null files start empty", std::nullopt, {"x", "y", "x"}, Texts{"x", "y"}},
      {"nothing added changes nothing", std::nullopt, {}, std::nullopt},
      {"nothing added keeps an empty array", Texts{}, {}, Texts{}},
      {"existing repeats stay", Texts{"a", "a"}, {"b", "a"}, Texts{"a", "a", "b"}},
      {"comparison is exact",
       Texts{"A.txt"},
       {"a.txt", "A.txt", "A.txt "},
       Texts{"A.txt", "a.txt", "A.txt "}},
      {"empty text is an entry", Texts{}, {"", ""}, Texts{""}},
      {"a null entry equals only a null entry",
       Texts{"a", std::nullopt},
       {std::nullopt, "", std::nullopt},
       Texts{"a", std::nullopt, ""}},
  };
  for (const auto& c : cases) {
    FileCollection files(Texts{"f"}, c.before, std::nullopt);
    files.AddFiles(c.added);
    EXPECT_EQ(files.Files, c.after) << c.what;
    EXPECT_EQ(files.Folders, TextArray(Texts{"f"})) << c.what;
    EXPECT_FALSE(files.Extensions.has_value()) << c.what;
  }
}

// Entries are joined with a newline and a tab, and each label is followed by the same pair even
// when nothing comes after it. So x and y give "Folders:\n\tx\n\ty", while a null array and an
// empty one both give "Folders:\n\t".
TEST(ChangeListTest, CollectionDescJoinsWithNewLineAndTab) {
  EXPECT_EQ(FileCollection(Texts{"x", "y"}, std::nullopt, std::nullopt).Desc(),
            "Folders:\n\tx\n\ty\nFiles:\n\t\nExtensions:\n\t");
  EXPECT_EQ(FileCollection(Texts{}, Texts{"a/1.txt"}, Texts{".txt", ".bin"}).Desc(),
            "Folders:\n\t\nFiles:\n\ta/1.txt\nExtensions:\n\t.txt\n\t.bin");
  // A null entry is shown as nothing, like an empty one.
  EXPECT_EQ(FileCollection(std::nullopt, Texts{"a", std::nullopt, "b"}, std::nullopt).Desc(),
            "Folders:\n\t\nFiles:\n\ta\n\t\n\tb\nExtensions:\n\t");
}

// The four arrays after the paths are created folders, created files, deleted files and modified
// files. Delete and Modify get no folders from this constructor, so theirs are null, not empty.
TEST(ChangeListTest, SixArrayConstructorMakesThreeCollections) {
  const ChangeList::ChangeList list("from", "to", Texts{"dir"}, Texts{"dir/new"}, Texts{"gone"},
                                    Texts{"m1", "m2"});
  EXPECT_EQ(list.PathFrom, std::optional<std::string>("from"));
  EXPECT_EQ(list.PathTo, std::optional<std::string>("to"));
  ASSERT_TRUE(list.Create && list.Delete && list.Modify);
  EXPECT_EQ(list.Create->Folders, TextArray(Texts{"dir"}));
  EXPECT_EQ(list.Create->Files, TextArray(Texts{"dir/new"}));
  EXPECT_FALSE(list.Delete->Folders.has_value());
  EXPECT_EQ(list.Delete->Files, TextArray(Texts{"gone"}));
  EXPECT_FALSE(list.Modify->Folders.has_value());
  EXPECT_EQ(list.Modify->Files, TextArray(Texts{"m1", "m2"}));
  for (const auto& c : {list.Create, list.Delete, list.Modify}) EXPECT_FALSE(c->Extensions.has_value());
  // Each part is its word and a space put directly before the collection's own description, which
  // is why only the folders line carries it. The parts are joined by one newline.
  EXPECT_EQ(list.Desc(),
            "Create Folders:\n\tdir\nFiles:\n\tdir/new\nExtensions:\n\t"
            "\nDelete Folders:\n\t\nFiles:\n\tgone\nExtensions:\n\t"
            "\nModify Folders:\n\t\nFiles:\n\tm1\n\tm2\nExtensions:\n\t");
}

// The constructor keeps the given pointers themselves. The two collections have equal contents, so
// only comparing pointers can show that Create and Delete were not swapped.
TEST(ChangeListTest, CollectionConstructorStoresValuesAndDescNeedsAllThree) {
  auto c = std::make_shared<FileCollection>();
  auto d = std::make_shared<FileCollection>();
  const ChangeList::ChangeList list(std::nullopt, "", c, d, nullptr);
  EXPECT_FALSE(list.PathFrom.has_value());
  EXPECT_EQ(list.PathTo, std::optional<std::string>(""));
  EXPECT_EQ(list.Create, c);
  EXPECT_EQ(list.Delete, d);
  EXPECT_EQ(list.Modify, nullptr);
  // With Modify null there is nothing to describe, and the call throws instead of leaving that
  // part out.
  EXPECT_THROW((void)list.Desc(), std::logic_error);
}

}  // namespace
