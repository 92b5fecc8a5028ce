tell application "Finder"
    set itemPaths to {}
    repeat with desktopItem in (get every item of desktop)
        try
            set end of itemPaths to POSIX path of (desktopItem as alias)
        end try
    end repeat
end tell
return my join(itemPaths, "|")

on join(theItems, delimiter)
    set AppleScript's text item delimiters to delimiter
    set joinedItems to theItems as text
    set AppleScript's text item delimiters to ""
    return joinedItems
end join