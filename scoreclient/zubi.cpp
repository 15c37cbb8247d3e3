// The score-client library (not built yet).
