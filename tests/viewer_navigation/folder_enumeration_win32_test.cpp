// The folder list record on its own: built on its thread for a path in this process, in the
// shell folder's order, with the opened file found by its exact parsing name.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/viewer_navigation/navigation_support.h"
#include "viewer/folder_enumeration.h"

using namespace navigation_test;

namespace {

TEST(FolderEnumerationRecord, ListsTheFolderInTheShellOrderAndFindsTheOpenedFile) {
  const std::wstring folder = newScratchFolder(L"record");
  for (const wchar_t* name : {L"b.wrl", L"a.txt", L"c.stl"}) ASSERT_TRUE(writeFile(folder + name, vrml2Box()));
  const std::vector<std::wstring> order = shellOrder(folder);
  ASSERT_EQ(order.size(), 3u);
  FolderEnumeration* record = folderEnumerationStart(order[1].c_str(), nullptr);
  ASSERT_NE(record, nullptr);
  ASSERT_TRUE(folderEnumerationWait(record, 10000));
  EXPECT_EQ(record->result, folder_result::ready);
  EXPECT_EQ(record->itemCount, 3u);
  EXPECT_EQ(record->shownIndex, 1u);
  folderEnumerationFree(record);
  removeFolder(folder);
}

}  // namespace
