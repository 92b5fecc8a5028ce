set targetAliases to {}
set targetXs to {}
set targetYs to {}
try
    set end of targetAliases to (POSIX file "/Users/me/Desktop/Report.pdf" as alias)
    set end of targetXs to 1512
    set end of targetYs to 80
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