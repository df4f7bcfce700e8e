-- boot.lua: runs in the script machine of every viewer window when the window starts, after
-- "root", "user" and "window" are set. Scripts placed in the per-user data folder under this
-- name replace it.

QOR.ViewerBooted = true
