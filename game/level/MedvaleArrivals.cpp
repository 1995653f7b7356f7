// What the nurse does when she reaches the place of a queued action: the
// item sources, the laundry, the trash can, the air conditioner, and the
// actions on characters.

#include "game/level/MedvaleImpl.h"

void TMedvaleImpl::ServeRoom(std::shared_ptr<TMedvaleRoom> /*room*/) {}
void TMedvaleImpl::SendIntruderAway(std::shared_ptr<TMedvaleIntruder> /*intruder*/) {}
void TMedvaleImpl::GiveFirstAidKit(std::shared_ptr<TMedvalePatient> /*patient*/) {}
void TMedvaleImpl::ReturnAdhdPatient(std::shared_ptr<TMedvalePatient> /*patient*/) {}
void TMedvaleImpl::WashLaundry() {}
void TMedvaleImpl::FetchSyringe() {}
void TMedvaleImpl::FetchClothes() {}
void TMedvaleImpl::FetchMedicine() {}
void TMedvaleImpl::FetchChart() {}
void TMedvaleImpl::FetchFlowers() {}
void TMedvaleImpl::EmptyCart() {}
void TMedvaleImpl::RepairAirConditioner() {}
void TMedvaleImpl::FetchPills() {}
void TMedvaleImpl::FetchFirstAidKit() {}
void TMedvaleImpl::FetchMop() {}
void TMedvaleImpl::FetchIceCream() {}
