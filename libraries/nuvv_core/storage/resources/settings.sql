--Settings table
CREATE TABLE IF NOT EXISTS settingsV2 (key TEXT PRIMARY KEY, value BLOB);
