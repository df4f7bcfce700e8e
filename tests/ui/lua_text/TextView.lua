-- A text view reached from a script: it is a QOR.ScrollView there (printed by its own type), and the keys a script
-- sends carry no mark, so a code that names a special key acts as that key (End, Home, F7)
-- and any other is typed. The native test set the text "ab", focused the view and put the
-- caret at its start; it checks the text afterwards.

test("a text view is a scroll view to scripts", function()
    check(tostring(view):match('^TextView "notes"') ~= nil, tostring(view))
    check_equal(view.SH_VBAR, 7, "the scroll view's constants")
    check_equal(view:GetCursorType(), 4, "the prompt cursor over the text")
    check_equal(view:CanCopy(), false, "nothing selected")
end)

test("keys from a script", function()
    check_equal(view:OnKeyDown(163, 0, 0), true, "End")
    check_equal(view:OnKeyDown(120, 0, 0), true, "x typed")
    check_equal(view:OnKeyDown(246, 0, 0), true, "F7 inserts nothing")
    check_equal(view:OnKeyDown(164, 0, 0), true, "Home")
    check_equal(view:OnKeyDown(95, 0, 0), true, "_ typed at the start")
    check_refused("Invalid call to EventHandler:OnKeyDown(key,x,y): one or more parameters are not integers (string,no value,no value)",
        view.OnKeyDown, view, "End")
end)
