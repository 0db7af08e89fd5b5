/*
 * Fills each environment text from one collected detail; communications takes the network
 * configurations while network takes the adapters, and QMap::value() yields an empty string for an
 * absent key.
 */
#include "feedbackenvironment.h"

FeedbackEnvironment feedbackEnvironment(const QMap<SystemDetails::DetailType, QString>& details)
{
    FeedbackEnvironment environment;
    environment.communications = details.value(SystemDetails::NetworkConfigurations);
    environment.deviceModel = details.value(SystemDetails::ComputerMakeAndModel);
    environment.mainCircuitBoard = details.value(SystemDetails::MainBoard);
    environment.memory = details.value(SystemDetails::TotalSystemMemory);
    environment.network = details.value(SystemDetails::NetworkAdapters);
    environment.processor = details.value(SystemDetails::Processor);
    return environment;
}
