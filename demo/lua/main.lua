-- The demo script layer's main module, required once the Lua state is initiated. It says which
-- release runs, uses a module of its own, and defines the functions base code calls by name.
local panel = require "ui.panel"

Demo.Say("lua: main module of release " .. release .. " (app " .. appVersion .. ") running")
Demo.Say("lua: " .. panel.Describe())
Logger.Log("lua: the switchable log is on")

-- The toolkit's click sound calls this with the clicked object before every click.
function PreClickButton(obj)
  Demo.Say("lua: PreClickButton on " .. obj.name)
end

-- Called by the code image once the main module is loaded. With the demo's lua-error switch on,
-- the repair panel is shown through a native object that is gone: a Lua error that the error
-- handler reports with its traceback and title while the game goes on.
function OnStarted()
  if require("demo.switches").raiseLuaError then
    panel.ShowRepairPanel()
  end
  Demo.Say("lua: started")
end

-- Called by the code image at each entry into the game's scene, once the state is ready: the
-- shell. The overlay of an earlier start (it survives scene loads) gives way to a new one, which
-- looks for the resources' manifest when it wakes. Then a welcome box with a countdown and a
-- toast; "Play" closes the box, says so in a toast and shows the age notice.
function OpenShell()
  GameUI.Destroy()
  UICommon.Instantiate("GameUI")
  GameUI.LoadResVersion(release)
  GameUI.SetUID(userId)
  UICommon.ShowMessageBox("Welcome to release " .. release .. " of the demo!", "Play", function(box)
    MessageBox.Close(box)
    UICommon.ShowToast("Have fun!")
    GameUI.ShowAgeLimitTips()
  end, "Later", function(box)
    MessageBox.Close(box)
  end, false, 10, "welcome")
  UICommon.ShowToast("Release " .. release .. " is running")
  Demo.Say("lua: the shell is open")
end
