-- Lua side of the reverberation chamber documents, on top of sonavel.lua (loaded first by sonavelBase).
--
-- The program writes the chamber's data tables into the report directory, one line per one-third-octave
-- band from 100 Hz to 5000 Hz: frequency, T1, T2, the band result and the result of the band's octave,
-- numbers as printf prints them ("%.0f", "%.2f", "%.2f", then "%.2f" or "%.1f"). "dataAw.csv" holds the
-- six octaves 125 Hz to 4000 Hz: frequency, the practical coefficient and the shifted reference curve of
-- the weighted absorption coefficient. Texts here become TeX input of plain digits, signs and commas.

chamber = chamber or {}

-- The octave rows among the 18 bands: the middle band of every octave (125, 250, ..., 4000 Hz).
local function isOctaveRow(index)
  return index % 3 == 2
end

local function trim(text)
  return (tostring(text or ""):gsub("^%s+", ""):gsub("%s+$", ""))
end

-- A number text as the program or a workbook writes it: optional sign, digits, optional point and
-- decimals, optional exponent; nothing else (a value with a unit or a comma stays text).
local function numberOf(text)
  local t = trim(text)
  if t:match("^[-+]?%d+%.?%d*$") or t:match("^[-+]?%d*%.%d+$") or t:match("^[-+]?%d+%.?%d*[eE][-+]?%d+$") then
    return tonumber(t)
  end
  return nil
end

-- Fixed notation whatever the C library's locale says, then the document's decimal sign and a true
-- minus sign.
local function fixed(value, decimals)
  local text = string.format("%." .. math.floor(decimals) .. "f", value):gsub(",", ".")
  if text:match("^%-0%.?0*$") then
    text = text:sub(2)
  end
  return text
end

local function shown(text, comma)
  if comma then
    text = text:gsub("%.", ",")
  end
  return (text:gsub("^%-", "\u{2212}"))
end

function chamber.isNumber(text)
  tex.sprint(numberOf(text) and "1" or "0")
end

-- A number of the definitions in the document's language: with `decimals` decimals, or, when
-- decimals is negative, without a fractional part when it has none ("8.0" gives 8) and as written
-- otherwise. The caller makes sure that the text is a number.
function chamber.value(text, decimals, comma)
  local value = numberOf(text)
  local out
  if decimals >= 0 then
    out = fixed(value, decimals)
  elseif value == math.floor(value) and math.abs(value) < 1e15 then
    out = fixed(value, 0)
  else
    out = trim(text):gsub("^%+", "")
  end
  tex.sprint(shown(out, comma))
end

local function cellText(row, column, precision, comma)
  local text = row[column] or ""
  local value = numberOf(text)
  if value and precision then
    text = fixed(value, precision)
  end
  return shown(text, comma)
end

-- A result as the table prints it; a negative one (the room was more reverberant with the specimen than
-- without it) carries the mark of the note that explains it.
local function resultText(row, column, precision, comma, negativeMark)
  local text = cellText(row, column, precision, comma)
  local value = numberOf(row[column])
  if value and value < 0 and negativeMark then
    text = text .. sonavel.useNote(negativeMark)
  end
  return text
end

-- Rows of a band table: frequency, T1, T2, the band result with `precision` decimals (as written when
-- nil), and the octave result on the middle row of each octave only; negative results carry
-- `negativeMark` (a macro name) when it is given.
function chamber.bandRows(key, precision, comma, negativeMark)
  local out = {}
  for index, row in ipairs(sonavel.rows(key)) do
    local cells = {
      cellText(row, 1, nil, comma),
      cellText(row, 2, nil, comma),
      cellText(row, 3, nil, comma),
      resultText(row, 4, precision, comma, negativeMark),
      isOctaveRow(index) and resultText(row, 5, precision, comma, negativeMark) or "",
    }
    out[#out + 1] = table.concat(cells, " & ") .. " \\\\"
    if index % 3 == 0 and index < #sonavel.rows(key) then
      out[#out + 1] = "\\chamberOctaveGap"
    end
  end
  tex.sprint(table.concat(out, " "))
end

function chamber.rowCount(key)
  tex.sprint(tostring(#sonavel.rows(key)))
end

-- Plot coordinates of a band table: every band (column 4) or the octave results (column 5).
function chamber.coordinates(key, octaves)
  local out = {}
  for index, row in ipairs(sonavel.rows(key)) do
    local x = numberOf(row[1])
    local y = numberOf(row[octaves and 5 or 4])
    if x and y and (not octaves or isOctaveRow(index)) then
      out[#out + 1] = "(" .. fixed(x, 0) .. "," .. row[octaves and 5 or 4] .. ")"
    end
  end
  tex.sprint(table.concat(out, " "))
end

-- The shifted reference curve of the weighted coefficient: defined from 250 Hz to 4000 Hz only.
function chamber.referenceCoordinates(key)
  local out = {}
  for _, row in ipairs(sonavel.rows(key)) do
    local x, y = numberOf(row[1]), numberOf(row[3])
    if x and y and x >= 249 then
      out[#out + 1] = "(" .. fixed(x, 0) .. "," .. row[3] .. ")"
    end
  end
  tex.sprint(table.concat(out, " "))
end

-- The band frequencies of a table as a comma list, for the graph's ticks.
function chamber.frequencies(key)
  local out = {}
  for _, row in ipairs(sonavel.rows(key)) do
    local x = numberOf(row[1])
    if x then
      out[#out + 1] = fixed(x, 0)
    end
  end
  tex.sprint(table.concat(out, ","))
end

-- The top of the value axis: the card's setting, raised to the next tick when a result lies above it,
-- so that no measured value is cut off the graph.
function chamber.axisTop(key, top, tick)
  local limit, step = numberOf(top) or 1, numberOf(tick) or 0.1
  local highest = -math.huge
  for _, row in ipairs(sonavel.rows(key)) do
    for _, column in ipairs({4, 5}) do
      local v = numberOf(row[column])
      if v and v > highest then
        highest = v
      end
    end
  end
  if highest > limit + 1e-9 and step > 0 then
    limit = math.ceil(highest / step - 1e-9) * step
  end
  tex.sprint(fixed(limit, 3))
end

-- The lowest value of the axis: 0, or lower when a result is negative (a slightly negative absorption
-- coefficient is a possible measurement result).
function chamber.axisBottom(key, tick)
  local step = numberOf(tick) or 0.1
  local lowest = 0
  for _, row in ipairs(sonavel.rows(key)) do
    local v = numberOf(row[4])
    if v and v < lowest then
      lowest = v
    end
  end
  tex.sprint(fixed(math.floor(lowest / step + 1e-9) * step, 3))
end

-- One row of the weighted coefficient's table across the octaves, each cell after "&": the
-- frequencies (column 1), the practical coefficient (2) or the shifted reference curve (3), which is
-- not defined below 250 Hz.
function chamber.weightingRow(key, column, comma)
  local out = {}
  for _, row in ipairs(sonavel.rows(key)) do
    local x = numberOf(row[1])
    if column == 1 then
      out[#out + 1] = x and fixed(x, 0) or ""
    elseif column == 3 and not (x and x >= 249) then
      out[#out + 1] = "\\textendash"
    else
      out[#out + 1] = cellText(row, column, nil, comma)
    end
  end
  tex.sprint("& " .. table.concat(out, " & "))
end

function chamber.weightingColumns(key)
  tex.sprint(tostring(#sonavel.rows(key)))
end

return chamber
