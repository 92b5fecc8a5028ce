set desktopItemAliases to {}
try
    set end of desktopItemAliases to (POSIX file "/Users/me/Desktop/Report.pdf" as alias)
on error
    set end of desktopItemAliases to missing value
end try
tell application "Finder"
    set positionLines to {}
    repeat with desktopItemAlias in desktopItemAliases
        try
            set {xPosition, yPosition} to desktop position of (contents of desktopItemAlias)
            set end of positionLines to ((xPosition as text) & "," & (yPosition as text))
        on error
            set end of positionLines to ""
        end try
    end repeat
end tell
return my join(positionLines, "|")

on join(theItems, delimiter)
    set AppleScript's text item delimiters to delimiter
    set joinedItems to theItems as text
    set AppleScript's text item delimiters to ""
    return joinedItems
end join