set targetAliases to {}
set targetXs to {}
set targetYs to {}
try
    set end of targetAliases to (POSIX file "/home/me/Desktop/a \"quoted\" name.txt" as alias)
    set end of targetXs to 100.25
    set end of targetYs to -3
end try
try
    set end of targetAliases to (POSIX file "/home/me/Desktop/back\\slash\\\"q" as alias)
    set end of targetXs to -0
    set end of targetYs to 1e+15
end try
try
    set end of targetAliases to (POSIX file "/home/me/Desktop/Fotos" as alias)
    set end of targetXs to 1e-05
    set end of targetYs to 80.5
end try
try
    set end of targetAliases to (POSIX file "/home/me/Desktop/café 🎉 & (x) | y.png" as alias)
    set end of targetXs to 123456789.123457
    set end of targetYs to -1.5e+20
end try
repeat with placementIndex from 1 to count of targetAliases
    set targetAlias to item placementIndex of targetAliases
    set targetX to item placementIndex of targetXs
    set targetY to item placementIndex of targetYs
    tell application "Finder"
        try
            set desktop position of targetAlias to {targetX, targetY}
        end try
    end tell
end repeat