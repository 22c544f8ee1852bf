-- The demo's repair panel, reached through the generic wrapper of native objects. The wrapper's
-- chunk gets a name that starts with a line break, as the game's wrapper has, so its messages
-- read [string "..."]; its line 4 asks the native side (GlobalFunction) for each field.
local wrapper = [[
-- every field of a native object goes through the wrapper
local Native = setmetatable({}, { __index = function(_, key)
  -- GlobalFunction raises when the object behind the panel is gone
  local value = GlobalFunction(key)
  return value
end })
function RepairPanel_Show() local title = Native.title return title end
]]
assert(load(wrapper, "\nui/native", "t"))()

local panel = {}

function panel.Describe()
  return "repair panel ready (" .. #wrapper .. " bytes of wrapper)"
end

function panel.ShowRepairPanel()
  local title = RepairPanel_Show()
  return title
end

return panel
