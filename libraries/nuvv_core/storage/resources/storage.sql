-- Per-account cache of what the service last sent.
-- Every record table keeps the record's key in "id" and its enciphered stored form in
-- "metaInfo". Times inside the records are milliseconds since the epoch, while the date
-- functions of SQLite count seconds: divide by 1000 before handing them one.

CREATE TABLE IF NOT EXISTS metaInfo (key TEXT PRIMARY KEY NOT NULL, value BLOB);
CREATE INDEX IF NOT EXISTS metaInfo_key_idx ON metaInfo(key);

CREATE TABLE IF NOT EXISTS accounts (id TEXT PRIMARY KEY NOT NULL, metaInfo BLOB);
CREATE INDEX IF NOT EXISTS accounts_id_idx ON accounts(id);

CREATE TABLE IF NOT EXISTS avatars (id TEXT PRIMARY KEY NOT NULL, metaInfo BLOB);
CREATE INDEX IF NOT EXISTS avatars_id_idx ON avatars(id);

CREATE TABLE IF NOT EXISTS callRates (id TEXT PRIMARY KEY NOT NULL, metaInfo BLOB);
CREATE INDEX IF NOT EXISTS callRates_id_idx ON callRates(id);

CREATE TABLE IF NOT EXISTS countries (id TEXT PRIMARY KEY NOT NULL, metaInfo BLOB);
CREATE INDEX IF NOT EXISTS countries_id_idx ON countries(id);

CREATE TABLE IF NOT EXISTS languages (id TEXT PRIMARY KEY NOT NULL, metaInfo BLOB);
CREATE INDEX IF NOT EXISTS languages_id_idx ON languages(id);

CREATE TABLE IF NOT EXISTS callsHistory (id TEXT PRIMARY KEY NOT NULL, metaInfo BLOB);
CREATE INDEX IF NOT EXISTS callsHistory_id_idx ON callsHistory(id);
