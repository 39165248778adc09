/*
 * The demonstration database's schema as the demo builder sends it, for the engine's tests.
 */
#ifndef TSN_TESTS_ENGINE_DEMO_SCHEMA_H
#define TSN_TESTS_ENGINE_DEMO_SCHEMA_H

#include <array>
#include <string_view>

namespace tsn::engine::testing {

// The schema steps, exactly as sent (a leading blank and a blank around every token).
constexpr std::array<std::string_view, 12> kSchema = {
    " grant resource to public",
    " create table customer ( customer_num serial ( 101 ) , fname char ( 15 ) , lname char ( 15 ) , company char ( 20 ) , address1 char ( 20 ) , address2 char ( 20 ) , city char ( 15 ) , state char ( 2 ) , zipcode char ( 5 ) , phone char ( 18 ) , primary key ( customer_num ) )",
    " create table orders ( order_num serial ( 1001 ) , order_date date , customer_num integer not null , ship_instruct char ( 40 ) , backlog char ( 1 ) , po_num char ( 10 ) , ship_date date , ship_weight decimal ( 8 , 2 ) , ship_charge money ( 6 ) , paid_date date , primary key ( order_num ) , foreign key ( customer_num ) references customer ( customer_num ) )",
    " create table manufact ( manu_code char ( 3 ) , manu_name char ( 15 ) , lead_time interval day ( 3 ) to day , primary key ( manu_code ) )",
    " create table stock ( stock_num smallint , manu_code char ( 3 ) , description char ( 15 ) , unit_price money ( 6 ) , unit char ( 4 ) , unit_descr char ( 15 ) , primary key ( stock_num , manu_code ) , foreign key ( manu_code ) references manufact )",
    " create table items ( item_num smallint , order_num integer , stock_num smallint not null , manu_code char ( 3 ) not null , quantity smallint check ( quantity >= 1 ) , total_price money ( 8 ) , primary key ( item_num , order_num ) , foreign key ( order_num ) references orders ( order_num ) , foreign key ( stock_num , manu_code ) references stock ( stock_num , manu_code ) )",
    " create table state ( code char ( 2 ) , sname char ( 15 ) , primary key ( code ) )",
    " create table call_type ( call_code char ( 1 ) , code_descr char ( 30 ) , primary key ( call_code ) )",
    " create table cust_calls ( customer_num integer , call_dtime datetime year to minute , user_id char ( 18 ) default user , call_code char ( 1 ) , call_descr char ( 240 ) , res_dtime datetime year to minute , res_descr char ( 240 ) , primary key ( customer_num , call_dtime ) , foreign key ( customer_num ) references customer ( customer_num ) , foreign key ( call_code ) references call_type ( call_code ) )",
    " create view custview ( firstname , lastname , company , city ) as select fname , lname , company , city from customer where city = \"Redwood City\" with check option",
    " create view someorders ( custnum , ocustnum , newprice ) as select orders . order_num , items . order_num , items . total_price * 1.5 from orders , items where orders . order_num = items . order_num and items . total_price > 100.00",
    " grant delete, insert, select, update on custview to public",
};

// This statement stands apart from kSchema because it is sent in a later run, after the database
// has been built, closed and opened again. The stock table must exist by then: the foreign key
// names no columns of stock and so refers to its primary key, stock_num and manu_code. Numbering
// starts at 10001, which the schema test expects as the serial of the first row. That test also
// expects cat_advert, varchar ( 255 , 65 ), to be described with the length (65 << 8) | 255 =
// 16895, so a change of either number here must be made there as well.
constexpr std::string_view kCatalogTable =
    " create table catalog ( catalog_num serial ( 10001 ) , stock_num smallint not null , manu_code char ( 3 ) not null , cat_descr text , cat_picture byte , cat_advert varchar ( 255 , 65 ) , primary key ( catalog_num ) , foreign key ( stock_num , manu_code ) references stock )";

} // namespace tsn::engine::testing

#endif // TSN_TESTS_ENGINE_DEMO_SCHEMA_H
