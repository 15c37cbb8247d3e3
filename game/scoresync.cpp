#include "game.h"

// Not built yet.

int BindScoreLibrary() { return 0; }
int ScoreSetServer(const std::string& /*text*/) { return 0; }
int ScoreSetDelimiter(const std::string& /*text*/) { return 0; }
int ScoreSetKey(const std::string& /*text*/) { return 0; }
int ScoreSetKeySend(const std::string& /*text*/) { return 0; }
int ScoreSetKeyReceive(const std::string& /*text*/) { return 0; }
int ScoreSend(int /*id*/, const std::string& /*request*/, int /*encrypt*/, int /*front*/) { return 0; }
std::string ScoreGetResult(int /*line*/) { return ""; }
int SyncScores() { return 0; }
int CheckVersion() { return 0; }
