-- The contact log: one table, one row per contact, every column text.
-- Create an empty log with:  sqlite3 DIR/Contacts.DB < log/contacts.sql
CREATE TABLE Contacts (
  Date       TEXT,  -- YYYY/MM/DD
  Time       TEXT,  -- HH:MM:SS
  Callsign   TEXT,
  Frequency  TEXT,
  Mode       TEXT,
  Band       TEXT,
  DXCC       TEXT,
  His_RST    TEXT,
  My_RST     TEXT,
  Name       TEXT,
  City       TEXT,
  County     TEXT,
  Grid       TEXT,
  State      TEXT,
  QSL_S      TEXT,
  QSL_R      TEXT,
  Remarks    TEXT,
  Address    TEXT,  -- lines separated by CR LF
  NetName    TEXT,
  Operator   TEXT,
  QSLInfo    TEXT,
  QSLMessage TEXT
);
CREATE INDEX ContactsByDateTimeCall ON Contacts (Date, Time, Callsign);
