// The event a table reports a click with: made by name through the toolkit's class registry, and
// copied with its row and column when it is queued.
#include <gtest/gtest.h>

#include <memory>

#include "controls/tableview.h"

namespace {

TEST(TableViewEventTest, CreatedByNameAndClonedWithRowAndColumn)
{
    std::unique_ptr<wxObject> made(wxCreateDynamicObject("wxTableViewEvent"));
    auto* event = dynamic_cast<wxTableViewEvent*>(made.get());
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->GetEventType(), wxEVT_TABLEVIEW);
    EXPECT_EQ(event->row, -1);
    EXPECT_EQ(event->column, -1);
    event->row = 4;
    event->column = 2;
    std::unique_ptr<wxEvent> copy(event->Clone());
    EXPECT_EQ(static_cast<wxTableViewEvent*>(copy.get())->row, 4);
    EXPECT_EQ(static_cast<wxTableViewEvent*>(copy.get())->column, 2);
    EXPECT_TRUE(copy->IsCommandEvent());
}

}  // namespace
