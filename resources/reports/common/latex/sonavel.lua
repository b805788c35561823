-- Lua side of the report documents, shared by every measurement kind.
--
-- The program runs the engine in the TeX directory and writes everything that changes per job into the
-- report directory (the -output-directory). \input finds files there by plain name, but image loading
-- does not, and the generated files carry operators' texts (e-mail addresses with "_", photo paths and
-- sample names with "#", "&" or "%") that TeX's own tokenizer would choke on. So the documents read the
-- definition files and data tables here and hand TeX tokens with safe category codes.

sonavel = sonavel or {}

local function outputDirectory()
  for i = 1, #arg do
    local a = arg[i]
    local inline = a:match("^%-%-?output%-directory=(.*)$")
    if inline then
      return inline
    end
    if (a == "-output-directory" or a == "--output-directory") and arg[i + 1] then
      return arg[i + 1]
    end
  end
  return ""
end

local reportDir = outputDirectory()
if reportDir ~= "" and not reportDir:match("[/\\]$") then
  reportDir = reportDir .. "/"
end
-- For a kind's own Lua helpers: the report directory, ending with a separator (empty when not given).
sonavel.reportDirectory = reportDir

local function isAbsolute(path)
  return path:match("^[/\\]") ~= nil or path:match("^%a:[/\\]") ~= nil
end

local function isFile(path)
  return path ~= "" and lfs.isfile(path)
end

-- A plain name is looked for where TeX would look, then in the report directory; report cards are
-- PDFs that the program typesets there just before the main report.
luatexbase.add_to_callback("find_image_file", function(name)
  if isAbsolute(name) then
    return name
  end
  local found = kpse.find_file(name, "graphic/figure")
  if found then
    return found
  end
  if isFile(reportDir .. name) then
    return reportDir .. name
  end
  return name
end, "sonavel.find_image_file")

-- Prints text as character tokens of category "other" (blanks stay blanks, though a run of them reads as
-- one), so any character of an operator's text is typeset or passed to a file name as it stands.
local function printString(text)
  tex.sprint(-2, text)
end

local function readWhole(path)
  local file = io.open(path, "rb")
  if not file then
    return nil
  end
  local text = file:read("a")
  file:close()
  return text
end

local function lines(text)
  local result = {}
  for line in (text:gsub("\r\n?", "\n") .. "\n"):gmatch("([^\n]*)\n") do
    result[#result + 1] = line
  end
  return result
end

-- Definition files hold one "\def \name{value}" per line; the value runs to the last "}" of its
-- line. Names listed in rawNames carry texts that were never TeX-escaped (sample names, photo paths)
-- and become plain characters; every other value is TeX text, read with the catcode table given,
-- which keeps "#", "_" and "^" printable. Commented lines are skipped.
function sonavel.readDefinitions(path, catcodeTable, rawNames)
  local text = readWhole(path)
  if not text then
    return false
  end
  local raw = {}
  for name in (rawNames or ""):gmatch("%a+") do
    raw[name] = true
  end
  for _, line in ipairs(lines(text)) do
    local name, value = line:match("^%s*\\def%s?\\(%a+)%s?{(.*)}")
    if name then
      if raw[name] then
        tex.sprint("\\gdef\\" .. name .. "{")
        printString(value)
        tex.sprint("}")
      else
        tex.sprint(catcodeTable, "\\gdef\\" .. name .. "{" .. value .. "}")
      end
    end
  end
  return true
end

function sonavel.readReportDefinitions(name, catcodeTable, rawNames)
  sonavel.readDefinitions(reportDir .. name, catcodeTable, rawNames)
end

-- Expands to 1 when the report directory holds the file and it is not blank, else 0: the program
-- writes a chapter file even when it has nothing to say.
function sonavel.reportFileHasText(name)
  local text = readWhole(reportDir .. name)
  tex.sprint(text and text:find("%S") and "1" or "0")
end

-- Texts that the program writes in literal form (\sonavelLiteral: every byte that TeX could read as
-- something else is "=" and two hex digits): printed character for character. A control character (a
-- line break in a spreadsheet cell) prints as a blank.
function sonavel.literal(encoded)
  local text = encoded:gsub("=(%x%x)", function(hex) return string.char(tonumber(hex, 16)) end)
  printString((text:gsub("%c", " ")))
end

-- An absolute path as it is; a plain name where TeX would look, then in the report directory.
local function findImage(name)
  if isAbsolute(name) then
    return isFile(name) and name or nil
  end
  if isFile(reportDir .. name) then
    return reportDir .. name
  end
  return kpse.find_file(name, "graphic/figure") or (isFile(name) and name or nil)
end

-- Places an image (a photo, a report card's PDF) scaled to fit the box with its proportions kept. The
-- path never goes through TeX's file-name parsing, so blanks, "%", "#", "~", "&" or braces in folder
-- and file names work. A missing file is an error: a report must not silently lack a photo or a card.
function sonavel.placeImage(name, maxWidth, maxHeight)
  local path = findImage(name)
  if not path then
    tex.error("Nie znaleziono pliku " .. name)
    return
  end
  local image = img.scan({filename = path})
  local scale = math.min(maxWidth / image.width, maxHeight / image.height)
  image.width = math.floor(image.width * scale)
  image.height = math.floor(image.height * scale)
  img.write(image)
end

-- Places a report card's page cut to the part given in scaled points from its lower left corner (the
-- card's header and text area, without its margins and footer), at its own size; found as placeImage
-- finds it, and an error when it is gone. A main report's first run, which the program starts while the
-- cards are still being made (SONAVEL_DRAFT_CARDS=1), needs only the card's place: an empty box of its
-- size stands in for it.
function sonavel.placeCard(name, left, bottom, right, top)
  if os.getenv("SONAVEL_DRAFT_CARDS") == "1" then
    tex.sprint(string.format("\\hbox to %dsp{\\vrule width 0pt height %dsp depth 0pt\\hss}",
      right - left, top - bottom))
    return
  end
  local path = findImage(name)
  if not path then
    tex.error("Nie znaleziono karty raportowej " .. name)
    return
  end
  img.write(img.scan({filename = path, bbox = {left, bottom, right, top}}))
end

-- Data tables: whitespace-separated columns, numbers as the program printed them (with a point).
local tables = {}

-- The rows of a loaded table, each a list of its fields as texts; for a kind's own Lua helpers.
function sonavel.rows(key)
  return tables[key] or {}
end

function sonavel.loadTable(key, name)
  local rows = {}
  local text = readWhole(reportDir .. name)
  if text then
    for _, line in ipairs(lines(text)) do
      local row = {}
      for field in line:gmatch("%S+") do
        row[#row + 1] = field
      end
      if #row > 0 then
        rows[#rows + 1] = row
      end
    end
  end
  tables[key] = rows
end

local function columnCount(rows)
  local count = math.huge
  for _, row in ipairs(rows) do
    count = math.min(count, #row)
  end
  return #rows > 0 and count or 0
end

function sonavel.rowCount(key)
  tex.sprint(tostring(#(tables[key] or {})))
end

function sonavel.columnCount(key)
  tex.sprint(tostring(columnCount(tables[key] or {})))
end

-- The printed form of a number text: a decimal comma when asked for, a true minus sign.
function sonavel.numberText(text, decimalComma)
  if decimalComma then
    text = text:gsub("%.", ",")
  end
  return (text:gsub("^%-", "\u{2212}"))
end

-- Table rows built as TeX text: plain number characters only, so nothing needs protecting.
function sonavel.tableRows(key, columns, decimalComma)
  local out = {}
  for _, row in ipairs(tables[key] or {}) do
    local cells = {}
    for c = 1, columns do
      cells[c] = sonavel.numberText(row[c] or "", decimalComma)
    end
    out[#out + 1] = table.concat(cells, " & ") .. " \\\\"
  end
  tex.sprint(table.concat(out, " "))
end

-- Notes on a table's values: a value that needs one carries the note's mark (a macro named by the
-- document), and the document prints the note under the table only when some value carried it.
local usedNotes = {}

function sonavel.useNote(mark)
  usedNotes[mark] = true
  return "\\" .. mark .. " "
end

-- Records that a mark was printed elsewhere than in a table made here.
function sonavel.markNote(mark)
  usedNotes[mark] = true
end

-- Forgets that a mark was used: a table of its own follows.
function sonavel.clearNote(mark)
  usedNotes[mark] = nil
end

-- Expands to 1 when some value carried the mark, else 0.
function sonavel.noteUsed(mark)
  tex.sprint(usedNotes[mark] and "1" or "0")
end

-- Table rows as tableRows makes them, a cell with the mark of its note where `notes` asks for one:
-- notes[column] = {bands = "50 63", mark = "name"} marks the rows of those bands (the first column),
-- {negative = true, mark = "name"} the values below zero.
function sonavel.tableRowsWithNotes(key, columns, decimalComma, notes)
  local out = {}
  for _, row in ipairs(tables[key] or {}) do
    local cells = {}
    for c = 1, columns do
      local cell = sonavel.numberText(row[c] or "", decimalComma)
      local note = notes[c]
      if note then
        local listed = note.bands and (" " .. note.bands .. " "):find(" " .. (row[1] or "") .. " ", 1, true)
        local negative = note.negative and (tonumber(row[c]) or 0) < 0
        if listed or negative then
          cell = cell .. sonavel.useNote(note.mark)
        end
      end
      cells[c] = cell
    end
    out[#out + 1] = table.concat(cells, " & ") .. " \\\\"
  end
  tex.sprint(table.concat(out, " "))
end

-- Coordinates "(x,y) (x,y) ..." of two columns, for \addplot coordinates.
function sonavel.coordinates(key, xColumn, yColumn)
  local out = {}
  for _, row in ipairs(tables[key] or {}) do
    local x, y = tonumber(row[xColumn]), tonumber(row[yColumn])
    if x and y then
      out[#out + 1] = "(" .. row[xColumn] .. "," .. row[yColumn] .. ")"
    end
  end
  tex.sprint(table.concat(out, " "))
end

-- The x values of a column as a comma list, for tick positions and their labels.
function sonavel.columnList(key, column)
  local out = {}
  for _, row in ipairs(tables[key] or {}) do
    if tonumber(row[column]) then
      out[#out + 1] = row[column]
    end
  end
  tex.sprint(table.concat(out, ","))
end

-- A number text of the program or the laboratory profile in the document's language; the decimal comma
-- in braces, so that it keeps no space after it in a formula.
function sonavel.printNumber(text, decimalComma)
  tex.sprint((sonavel.numberText(tostring(text), decimalComma):gsub(",", "{,}")))
end

-- Files of texts, one record per line with its fields separated by tabs ("sampleConditions.tsv"). The
-- fields are operators' texts and reach TeX character for character.
function sonavel.loadTabbed(key, name)
  local rows = {}
  local text = readWhole(reportDir .. name)
  if text then
    for _, line in ipairs(lines(text)) do
      if line:find("%S") then
        local row = {}
        for field in (line .. "\t"):gmatch("([^\t]*)\t") do
          row[#row + 1] = field
        end
        rows[#rows + 1] = row
      end
    end
  end
  tables[key] = rows
end

-- Every row of a loaded table as a call of `macro` with the fields of the columns listed (1 is the
-- first) as its arguments.
function sonavel.callRows(key, macro, columns)
  for _, row in ipairs(tables[key] or {}) do
    tex.sprint(macro)
    for _, c in ipairs(columns) do
      tex.sprint("{")
      printString(row[c] or "")
      tex.sprint("}")
    end
  end
end

-- Whether a band is the centre of an octave (..., 63, 125, 250, 500, 1000, ... Hz): a whole number of
-- octaves from 1000 Hz on the nominal one-third-octave series.
local function isOctaveBand(frequency)
  local thirds = math.log(frequency / 1000, 2) * 3
  local nearest = math.floor(thirds + 0.5)
  return math.abs(thirds - nearest) < 0.2 and nearest % 3 == 0
end

-- The tick labels of a frequency axis: every band, or, when all of them would crowd the axis, the
-- octave bands only (the other ticks stay, without a label). Labels are comma-separated, like the ticks.
function sonavel.bandLabels(key, column, octavesOnly)
  local out = {}
  for _, row in ipairs(tables[key] or {}) do
    local x = tonumber(row[column])
    if x then
      out[#out + 1] = (not octavesOnly or isOctaveBand(x)) and row[column] or ""
    end
  end
  tex.sprint(table.concat(out, ","))
end

-- A field of a loaded table of texts ("sampleConditions.tsv"), character for character.
function sonavel.cellLiteral(key, row, column)
  local r = (tables[key] or {})[row]
  printString(r and r[column] or "")
end

function sonavel.cell(key, row, column)
  local rows = tables[key] or {}
  if row < 0 then
    row = #rows + 1 + row
  end
  local r = rows[row]
  tex.sprint(r and r[column] or "")
end

-- Decimal places of a number text such as "0.25", so tick labels of one axis share one precision.
function sonavel.decimals(text)
  local fraction = tostring(text):match("[.,](%d+)")
  tex.sprint(tostring(fraction and #fraction or 0))
end

-- Report cards of a chapter: a card whose name ends in another language's suffix is left out when the
-- chapter holds at least one card of the report's own language.
local pageLanguage = nil

function sonavel.setPageLanguage(suffix, chapter)
  pageLanguage = nil
  local text = readWhole(reportDir .. chapter)
  if text and text:find(suffix .. ".pdf", 1, true) then
    pageLanguage = suffix
  end
end

local function endsWith(text, tail)
  return tail == "" or text:sub(-#tail) == tail
end

-- Expands to 1 for a card to show, 0 for one of the other language. A card of the report's language
-- that is missing is an error: the report would otherwise come out without it (a first run beside the
-- cards being made counts on them, see placeCard).
function sonavel.wantPage(name)
  if pageLanguage and not endsWith(name, pageLanguage .. ".pdf") then
    tex.sprint("0")
  elseif os.getenv("SONAVEL_DRAFT_CARDS") == "1" or findImage(name) then
    tex.sprint("1")
  else
    tex.error("Nie znaleziono karty raportowej " .. name)
    tex.sprint("0")
  end
end

-- Expands to 1 when the blank-separated list holds the word, else 0.
function sonavel.listHas(list, word)
  tex.sprint((" " .. list .. " "):find(" " .. word .. " ", 1, true) and "1" or "0")
end

-- Dates. The program's date text is "%d.%m.%y" (a workbook's date cell); the profile's dates are
-- "YYYY-MM-DD". A report prints every date of one language alike: "05.03.2026" in Polish, "2026-03-05"
-- in English. Any other text (a cover date such as "Kraków, grudzień 2026") prints as it stands.
local function dayText(year, month, day, english)
  if english then
    return string.format("%04d-%02d-%02d", year, month, day)
  end
  return string.format("%02d.%02d.%04d", day, month, year)
end

function sonavel.dateText(text, english)
  local day, month, year = text:match("^ ?(%d%d?)%.(%d%d?)%.(%d%d)$")
  if day then
    year = tonumber(year)
    -- As the program reads two-digit years: 00-68 are 2000-2068, 69-99 are 1969-1999.
    year = year < 69 and 2000 + year or 1900 + year
    tex.sprint(-2, dayText(year, tonumber(month), tonumber(day), english))
    return
  end
  tex.sprint(text)
end

function sonavel.isoDate(text, english)
  local year, month, day = text:match("^(%d%d%d%d)%-(%d%d)%-(%d%d)$")
  if year then
    tex.sprint(-2, dayText(tonumber(year), tonumber(month), tonumber(day), english))
  else
    tex.sprint(-2, text)
  end
end

-- Line breaks as Polish typography wants them and designations stay whole. In a Polish document a line
-- never ends with a one-letter word (a, i, o, u, w, z and their capitals); in every document a number
-- keeps its unit ("95 %", "22 °C", "100 mm"), "Ø" its diameter, and a hyphen between capitals or digits
-- ("PN-EN", "1793-1:2017-06", "LA-101/2026") is no place to break. Applied to every paragraph before
-- TeX breaks it into lines, so it holds for the operator's and the profile's texts as for the wording
-- of the templates.
sonavel.polishTies = false

local glyphId, glueId, penaltyId, discId, kernId =
  node.id("glyph"), node.id("glue"), node.id("penalty"), node.id("disc"), node.id("kern")
local explicitHyphen = 2
-- The glue of a space between words (spaceskip, xspaceskip, and a user's glue such as "\ ").
local wordSpace = {[0] = true, [13] = true, [14] = true}

local function setOf(list)
  local result = {}
  for _, item in ipairs(list) do
    result[item] = true
  end
  return result
end

local oneLetterWords = setOf({"a", "i", "o", "u", "w", "z", "A", "I", "O", "U", "W", "Z"})
local units = setOf({"%", "‰", "°C", "°", "K", "mm", "cm", "m", "km", "m²", "m³", "Hz", "kHz", "dB", "s", "ms",
  "kPa", "Pa", "kg", "m/s", "kg/m³"})
local openingMarks = setOf({"(", "[", "„", "\"", "'", "«"})

local function glyphChar(n)
  return n and n.id == glyphId and utf8.char(n.char) or nil
end

-- Whether the node before a glyph belongs to the same word: a letter, or a kern between letters.
local function continuesWord(n)
  if not n then
    return false
  end
  if n.id == glyphId then
    return not openingMarks[utf8.char(n.char)]
  end
  return n.id == kernId and n.prev ~= nil and n.prev.id == glyphId
end

-- The word that starts at a node, without the punctuation that may close it.
local function wordFrom(n)
  local letters = {}
  while n and (n.id == glyphId or n.id == kernId) do
    if n.id == glyphId then
      letters[#letters + 1] = utf8.char(n.char)
    end
    n = n.next
  end
  return (table.concat(letters):gsub("[%)%]%.,;:!?”»]+$", ""))
end

local function keepsNextWord(space)
  local last = glyphChar(space.prev)
  if not last then
    return false
  end
  if sonavel.polishTies and oneLetterWords[last] and not continuesWord(space.prev.prev) then
    return true
  end
  return last == "Ø" or (last:match("^%d$") ~= nil and units[wordFrom(space.next)] == true)
end

local function isDesignationChar(c)
  return c ~= nil and c:match("^[%dA-Z]$") ~= nil
end

local function typographicBreaks(head)
  local n = head
  while n do
    local following = n.next
    if n.id == glueId and wordSpace[n.subtype] and keepsNextWord(n) then
      local tie = node.new(penaltyId)
      tie.penalty = 10000
      head = node.insert_before(head, n, tie)
    elseif n.id == discId and n.subtype == explicitHyphen and
        (isDesignationChar(glyphChar(n.prev)) or isDesignationChar(glyphChar(n.next))) then
      n.penalty = 10000
    end
    n = following
  end
  return head
end

-- The report cards of one run. The program lists their settings files, one per line, in "<job>.cards"
-- in the report directory; a card document run without such a list (by hand) is the one card of
-- "reportCardConfig.tex". For a listed run each card typeset has its line in "<job>.pages": first
-- page, last page, settings file, language, then title, subject, keywords and author as PDF strings, separated
-- by tabs, so that the program can split the run's PDF into one file per card.
local cardList = nil
local pagesFile = nil
local pagesWritten = false
local cardFirstPage = 1

local function isPlainName(name)
  return name ~= "" and not name:find("[/\\]") and name ~= "." and name ~= ".."
end

local function cardFiles()
  if cardList then
    return cardList
  end
  cardList = {}
  local listed = readWhole(reportDir .. tex.jobname .. ".cards")
  if listed then
    for _, line in ipairs(lines(listed)) do
      if isPlainName(line) then
        cardList[#cardList + 1] = line
      end
    end
    pagesFile = reportDir .. tex.jobname .. ".pages"
  else
    cardList[1] = "reportCardConfig.tex"
  end
  return cardList
end

-- Expands to the settings file of the first card: the one whose language the document takes.
function sonavel.firstCardFile()
  printString(cardFiles()[1] or "reportCardConfig.tex")
end

-- Puts every card into the input, each in its own group: \sonavelOneCard{<settings file>}.
function sonavel.eachCard()
  for _, name in ipairs(cardFiles()) do
    tex.sprint("\\sonavelOneCard{")
    printString(name)
    tex.sprint("}")
  end
end

-- A card begins: notes of an earlier card no longer count.
function sonavel.startCard(shippedBefore)
  usedNotes = {}
  cardFirstPage = shippedBefore + 1
end

-- A card ends: its line of "<job>.pages", unless it was left out (no page of its own).
function sonavel.endCard(shipped, file, language, title, subject, keywords, author)
  if not pagesFile or shipped < cardFirstPage then
    return
  end
  local out = io.open(pagesFile, pagesWritten and "ab" or "wb")
  if not out then
    tex.error("Nie można zapisać pliku " .. pagesFile)
    return
  end
  pagesWritten = true
  local fields = {tostring(cardFirstPage), tostring(shipped), file, language, title, subject, keywords, author}
  for i, field in ipairs(fields) do
    fields[i] = field:gsub("[\t\r\n]", " ")
  end
  out:write(table.concat(fields, "\t"), "\n")
  out:close()
end

-- The main report's settings: the program names another file than "reportConfig.tex" when it
-- typesets two languages side by side.
function sonavel.reportConfigFile()
  local name = os.getenv("SONAVEL_REPORT_CONFIG")
  printString((name and isPlainName(name)) and name or "reportConfig.tex")
end

luatexbase.add_to_callback("pre_linebreak_filter", typographicBreaks, "sonavel.typographicBreaks")

return sonavel
