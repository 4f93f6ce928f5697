/*
 * Checks the tables of dialog controls that INITRES and INITRESLISTO fill, then the calls that
 * read and change the fields of the main form by their identifiers. The table tests look at the
 * rows directly and need no window. The field tests run on the form fixture, where a program's
 * change acts at once and a user's click takes effect after its queued messages have been
 * dispatched.
 */
#include "form/resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/test_support.h"

namespace {

// The expected content of one row. The box is compared with param_int[1] to param_int[4] and the
// style with param_int[5], as an unsigned 32-bit value.
struct RowCase {
  int row;
  const char* name;
  const char* ctlclass;
  const char* caption;
  int x, y, w, h;
  std::uint32_t style;
};

TEST(ControlTables, RowsHoldTheirKeywordClassCaptionBoxAndStyle) {
  INITRES();
  INITRESLISTO();
  const RowCase cases[] = {
      {1, "LTEXT", "STATIC", "Kategorio", 5, 23, 37, 10, 0x50020000},
      {3, "EDITTEXT", "EDIT", "", 43, 21, 47, 14, 0x50810080},
      {9, "CONTROL", "BUTTON", "", 43, 65, 9, 12, 0x50010009},
      {19, "PUSHBUTTON", "BUTTON",
       "An&ta\xF9"
       "a",
       78, 88, 46, 14, 0x50010000},
      {33, "LTEXT", "STATIC", "ND   NR", 213, 85, 29, 8, 0x50020000},
      {44, "EDITTEXT", "EDIT", "", 48, 2, 80, 15, 0x50810080},
      {46, "CONTROL", "BUTTON", "Am.fv.", 223, 20, 30, 12, 0x50010003},
      {47, "PUSHBUTTON", "BUTTON", "List&o", 254, 89, 24, 15, 0x50010000},
  };
  for (const RowCase& c : cases) {
    const resource_item& row = RES[c.row];
    EXPECT_STREQ(row.name, c.name) << "row " << c.row;
    EXPECT_STREQ(row.ctlclass, c.ctlclass) << "row " << c.row;
    EXPECT_STREQ(row.caption, c.caption) << "row " << c.row;
    EXPECT_EQ(row.param_int[1], c.x) << "row " << c.row;
    EXPECT_EQ(row.param_int[2], c.y) << "row " << c.row;
    EXPECT_EQ(row.param_int[3], c.w) << "row " << c.row;
    EXPECT_EQ(row.param_int[4], c.h) << "row " << c.row;
    EXPECT_EQ(static_cast<std::uint32_t>(row.param_int[5]), c.style) << "row " << c.row;
  }
  EXPECT_STREQ(RESLISTO[1].name, "LISTBOX");
  EXPECT_EQ(static_cast<std::uint32_t>(RESLISTO[1].param_int[5]), 0x50A00001u);
  EXPECT_STREQ(RESLISTO[2].caption, "&Montru slipon");
  EXPECT_STREQ(RESLISTO[3].caption, "&Fermu");
  EXPECT_EQ(RESLISTO[3].param_int[1], 107);
  // Rows past the tables stay empty.
  EXPECT_STREQ(RES[0].name, "");
  EXPECT_STREQ(RES[48].name, "");
  EXPECT_STREQ(RESLISTO[4].name, "");
}

// right and bottom are the furthest edges reached by a box, so a row moved or widened past 293 or
// 174 changes them. WS_GROUP must be set on the LTEXT rows and on no other: it starts a new group,
// and one on another control would split the group that it belongs to.
TEST(ControlTables, EveryBoxFitsItsGridAndOnlyLabelsStartAGroup) {
  INITRES();
  int right = 0, bottom = 0, labels = 0;
  for (int k = 1; k <= NBRCTL; ++k) {
    const auto* p = RES[k].param_int;
    right = std::max(right, p[1] + p[3]);
    bottom = std::max(bottom, p[2] + p[4]);
    bool label = std::strcmp(RES[k].name, "LTEXT") == 0;
    labels += label;
    EXPECT_EQ((p[5] & WS_GROUP) != 0, label) << "row " << k;
  }
  EXPECT_EQ(right, 293);
  EXPECT_EQ(bottom, 174);
  EXPECT_EQ(labels, 12);
}

class FieldOperations : public testsupport::FormFixture {};

// The size counts the closing NUL and the result does not: a size of 4 gives "abc" and 3, a size
// of 1 gives just the NUL and 0.
TEST_F(FieldOperations, ReadsAreCutToTheBuffer) {
  Set(ID_DEMANDO, "abcdef");
  char s[8];
  EXPECT_EQ(REDEFGETDLGITEMTEXT(main_, ID_DEMANDO, s, 4), 3);
  EXPECT_STREQ(s, "abc");
  EXPECT_EQ(REDEFGETDLGITEMTEXT(main_, ID_DEMANDO, s, 1), 0);
  EXPECT_STREQ(s, "");
  Set(ID_DEMANDO, "");
  EXPECT_EQ(REDEFGETDLGITEMTEXT(main_, ID_DEMANDO, s, 8), 0);
  EXPECT_STREQ(s, "");
}

TEST_F(FieldOperations, ReachTheMainFormWhateverWindowIsNamed) {
  Set(ID_KATEG, "geo");
  char s[16];
  REDEFGETDLGITEMTEXT(0, ID_KATEG, s, sizeof s);
  EXPECT_STREQ(s, "geo");
  EXPECT_EQ(Text(ID_SUMO), "Diskstokejo") << "102 is the label, not the prefix field";
}

TEST_F(FieldOperations, IdentifiersOutsideTheTableNameNothing) {
  for (int id : {100, 148, 159, 0, -5}) {
    // The buffer starts as "x", so an empty string afterwards proves that the call wrote to it.
    char s[8] = "x";
    EXPECT_EQ(REDEFGETDLGITEMTEXT(main_, id, s, sizeof s), 0) << id;
    EXPECT_STREQ(s, "") << id;
    EXPECT_EQ(REDEFSETDLGITEMTEXT(main_, id, "y"), 0) << id;
    EXPECT_EQ(REDEFISDLGBUTTONCHECKED(main_, id), 0) << id;
  }
}

// A tick set by the program does not act as a radio button does, so both marks stay on.
TEST_F(FieldOperations, ProgramTickChangesOnlyThatMark) {
  REDEFCHECKDLGBUTTON(main_, ID_RESP1BONA, 1);
  REDEFCHECKDLGBUTTON(main_, ID_RESP2BONA, 1);
  EXPECT_EQ(Checked(ID_RESP1BONA), 1);
  EXPECT_EQ(Checked(ID_RESP2BONA), 1);
}

TEST_F(FieldOperations, UserClickClearsTheOtherMarksOfItsBlockOnly) {
  REDEFCHECKDLGBUTTON(main_, ID_RESP1BONA, 1);
  REDEFCHECKDLGBUTTON(main_, ID_TRESP1BONA, 1);
  backend_.Click(Control(ID_RESP3BONA));
  MSG msg;
  // The length is looked at first because GetMessage by Win32's rules waits when the queue is
  // empty.
  while (platform::Model::Instance().QueueLength() > 0 && GetMessage(&msg, 0, 0, 0))
    DispatchMessage(&msg);
  EXPECT_EQ(Checked(ID_RESP1BONA), 0);
  EXPECT_EQ(Checked(ID_RESP3BONA), 1);
  EXPECT_EQ(Checked(ID_TRESP1BONA), 1);
}

}  // namespace
