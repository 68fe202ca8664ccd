import type { PlaceWord } from "./types";

/**
 * The words the map teaches about its places, keyed by the kind of thing drawn there: buildings,
 * animals, trees, decorations and the tiles "water" and "bridge".
 */
export const PLACE_WORDS: Readonly<Record<string, PlaceWord>> = {
  // Farm Island: the farm.
  barn: {
    word: "Barn",
    meaning: "celeiro",
    sentences: [
      "The cows sleep in the barn.",
      "The barn is big and red.",
      "Farmer Hank keeps the hay in the barn.",
      "The door of the barn is open.",
    ],
  },
  cow: {
    word: "Cow",
    meaning: "vaca",
    sentences: [
      "The cow gives us milk.",
      "A brown cow is eating grass.",
      "The cows walk back to the barn at night.",
    ],
  },
  horse: {
    word: "Horse",
    meaning: "cavalo",
    sentences: [
      "The horse runs across the field.",
      "Can I ride the horse?",
      "The horse is eating an apple.",
    ],
  },
  pig: {
    word: "Pig",
    meaning: "porco",
    sentences: [
      "The pig is sleeping in the mud.",
      "That little pig is very hungry.",
      "Pigs like to eat apples.",
    ],
  },
  sheep: {
    word: "Sheep",
    meaning: "ovelha",
    sentences: [
      "The sheep are white and soft.",
      "We make wool from sheep.",
      "One sheep, two sheep, three sheep.",
    ],
    tip: 'The plural of "sheep" is "sheep"; say the long "ee", or it sounds like "ship".',
  },
  chicken: {
    word: "Chicken",
    meaning: "galinha",
    sentences: [
      "The chickens lay eggs every morning.",
      "A chicken is looking for food.",
      "We have ten chickens on the farm.",
    ],
    tip: '"Chicken" is both the bird and the meat: "I had chicken for lunch."',
  },
  haystack: {
    word: "Haystack",
    meaning: "monte de feno",
    sentences: [
      "The haystack is taller than the farmer.",
      "The horses eat hay from the haystack.",
      "Looking for it is like looking for a needle in a haystack.",
    ],
  },
  scarecrow: {
    word: "Scarecrow",
    meaning: "espantalho",
    sentences: [
      "The scarecrow keeps the birds away.",
      "The scarecrow is wearing an old hat.",
      "Birds are afraid of the scarecrow.",
    ],
    tip: 'A "scarecrow" scares the crows: "scare" is to frighten and a "crow" is a black bird.',
  },
  crops: {
    word: "Crops",
    meaning: "plantação",
    sentences: [
      "The crops need a lot of water.",
      "The farmers harvest the crops in autumn.",
      "We grow corn and wheat in these fields.",
    ],
  },
  // Farm Island: the town.
  clothesshop: {
    word: "Clothes shop",
    meaning: "loja de roupas",
    sentences: [
      "I need a new jacket from the clothes shop.",
      "The tailor works in the clothes shop.",
      "Can I try on this shirt?",
    ],
    tip: '"Clothes" is always plural and sounds almost like "close".',
  },
  townhall: {
    word: "Town hall",
    meaning: "prefeitura",
    sentences: [
      "The mayor works at the town hall.",
      "There is a meeting at the town hall tonight.",
      "The town hall has a big clock.",
    ],
  },
  fortress: {
    word: "Fortress",
    meaning: "fortaleza",
    sentences: [
      "The fortress stands on the hill.",
      "The walls of the fortress are very old.",
      "Your last test is inside the fortress.",
    ],
  },
  // Neverland.
  playground: {
    word: "Playground",
    meaning: "parquinho",
    sentences: [
      "Jojo plays on the swings at the playground.",
      "The playground has a long slide.",
      "Let's meet at the playground after lunch.",
    ],
  },
  cozyhouse: {
    word: "Cozy house",
    meaning: "casa aconchegante",
    sentences: [
      "The cozy house has a warm fire.",
      "Granny Mushroom drinks tea in the cozy house.",
      "Come in and sit down. It is cold outside.",
    ],
  },
  musichouse: {
    word: "Music house",
    meaning: "casa da música",
    sentences: [
      "Melody plays the piano in the music house.",
      "Can you hear the music?",
      "We sing songs in the music house.",
    ],
  },
  treehouse: {
    word: "Treehouse",
    meaning: "casa na árvore",
    sentences: [
      "Pip lives in a treehouse.",
      "Climb the ladder to the treehouse.",
      "You can see the sea from the treehouse.",
    ],
  },
  shipwreck: {
    word: "Shipwreck",
    meaning: "navio naufragado",
    sentences: [
      "Captain Pepper found an old shipwreck.",
      "The shipwreck lies on the beach.",
      "There may be gold in the shipwreck.",
    ],
  },
  mushroom: {
    word: "Mushroom",
    meaning: "cogumelo",
    sentences: [
      "Granny Mushroom lives in a mushroom house.",
      "The mushroom has a red roof.",
      "This mushroom is as big as a house.",
    ],
  },
  tent: {
    word: "Tent",
    meaning: "tenda",
    sentences: [
      "The circus is in a big tent.",
      "Zuzu juggles balls in the tent.",
      "The show in the tent starts at six.",
    ],
  },
  wizard: {
    word: "Wizard tower",
    meaning: "torre do mago",
    sentences: [
      "The wizard lives at the top of the tower.",
      "The wizard tower has many windows.",
      "Sir Toast is afraid of the wizard tower.",
    ],
  },
  balloon: {
    word: "Balloon",
    meaning: "balão",
    sentences: [
      "The balloon flies over the island.",
      "Skye flies the big balloon.",
      "From the balloon, the houses look very small.",
    ],
  },
  gatehouse: {
    word: "Gatehouse",
    meaning: "casa do portão",
    sentences: [
      "The gatehouse stands before the bridge.",
      "Old Gus opens the gate every morning.",
      "You need to pass the test at the gatehouse.",
    ],
  },
  dragon: {
    word: "Dragon",
    meaning: "dragão",
    sentences: [
      "Ember is a young dragon.",
      "The little dragon is sleeping in the sun.",
      "Dr. Fern takes care of the dragons.",
    ],
  },
  treasure: {
    word: "Treasure",
    meaning: "tesouro",
    sentences: [
      "The pirates are looking for the treasure.",
      "The treasure chest is full of gold.",
      "Captain Pepper has a treasure map.",
    ],
  },
  signpost: {
    word: "Signpost",
    meaning: "placa de direção",
    sentences: [
      "The signpost shows the way to the bridge.",
      "Read the signpost before you go.",
      "This way to the beach, says the signpost.",
    ],
  },
  cauldron: {
    word: "Cauldron",
    meaning: "caldeirão",
    sentences: [
      "Something green is boiling in the cauldron.",
      "The wizard stirs the cauldron.",
      "The cauldron smells like soup.",
    ],
  },
  toadstool: {
    word: "Toadstool",
    meaning: "cogumelo venenoso",
    sentences: [
      "Do not eat the toadstool!",
      "The toadstool has white spots.",
      "A frog is sitting on the toadstool.",
    ],
    tip: 'A "toadstool" is a mushroom that you must not eat.',
  },
  pylon: {
    word: "Pylon",
    meaning: "pilar da ponte",
    sentences: [
      "The pylons hold up the great bridge.",
      "The pylon is made of stone.",
      "Walk past the pylon to cross the bridge.",
    ],
  },
  toyshop: {
    word: "Toy shop",
    meaning: "loja de brinquedos",
    sentences: [
      "Dotty buys a doll at the toy shop.",
      "The toy shop is full of trains and balls.",
      "How much is this toy?",
    ],
  },
  bakery: {
    word: "Bakery",
    meaning: "padaria",
    sentences: [
      "Chef Bun makes bread at the bakery.",
      "The bakery smells of fresh cake.",
      "I want two rolls from the bakery, please.",
    ],
  },
  clockhouse: {
    word: "Clock shop",
    meaning: "relojoaria",
    sentences: [
      "Tick fixes clocks in the clock shop.",
      "All the clocks say three o'clock.",
      "The clock shop is full of ticking.",
    ],
  },
  healer: {
    word: "Dragon doctor",
    meaning: "médica de dragões",
    sentences: [
      "Dr. Fern is the dragon doctor.",
      "Ember has a cold today.",
      "The dragon doctor says Ember needs to rest.",
    ],
  },
  inn: {
    word: "Inn",
    meaning: "pousada",
    sentences: [
      "We can sleep at the Sleepy Dragon inn.",
      "The inn has six small rooms.",
      "Dinner at the inn is at seven.",
    ],
  },
  home: {
    word: "Home",
    meaning: "lar, casa",
    sentences: ["This is my home.", "I go home after the lesson.", "There is no place like home."],
    tip: 'A "house" is the building; "home" is where you live: say "go home", with no "to".',
  },
  // Trees and flowers, in every world.
  oak: {
    word: "Oak",
    meaning: "carvalho",
    sentences: [
      "The oak is a big, old tree.",
      "Squirrels live in the oak.",
      "We sit in the shade of the oak.",
    ],
  },
  pine: {
    word: "Pine",
    meaning: "pinheiro",
    sentences: [
      "The pine tree is green all year.",
      "Pine trees grow on the hills.",
      "The pine smells nice after the rain.",
    ],
  },
  flower: {
    word: "Flower",
    meaning: "flor",
    sentences: [
      "The flowers are red and yellow.",
      "Bees love these flowers.",
      "Can I pick a flower?",
    ],
    tip: '"Flower" and "flour" (the white powder for bread) sound the same.',
  },
  // United States.
  taxi: {
    word: "Taxi",
    meaning: 'táxi (nos EUA também "cab")',
    sentences: [
      "The yellow taxi stops at the corner.",
      "Let's take a taxi to the hotel.",
      "Taxi! Can you take me downtown?",
    ],
    tip: 'Americans also say "cab": "Let\'s grab a cab."',
  },
  pizza: {
    word: "Pizza",
    meaning: "pizza",
    sentences: [
      "I would like a slice of pizza, please.",
      "The pizza place is open until midnight.",
      "Do you want cheese or pepperoni?",
    ],
    tip: 'The "zz" in "pizza" sounds like "ts": "PEET-sa".',
  },
  subway: {
    word: "Subway",
    meaning: "metrô",
    sentences: [
      "The subway is the fastest way downtown.",
      "Take the subway to the next stop.",
      "The subway station is under the street.",
    ],
    tip: 'In the US the "subway" is the train under the city; in Britain a subway is a path under a road.',
  },
  theater: {
    word: "Theater",
    meaning: "teatro",
    sentences: [
      "The show at the theater starts at eight.",
      "We have two tickets for the theater.",
      "The theater is full tonight.",
    ],
    tip: 'American spelling: "theater"; British spelling: "theatre".',
  },
  hotdog: {
    word: "Hot dog cart",
    meaning: "carrinho de cachorro-quente",
    sentences: [
      "I'll have a hot dog with mustard.",
      "The hot dog cart is on the corner.",
      "Two hot dogs, please.",
    ],
  },
  statue: {
    word: "Statue",
    meaning: "estátua",
    sentences: [
      "The statue is very tall.",
      "Many tourists take photos of the statue.",
      "The statue holds a torch in her hand.",
    ],
  },
  gas: {
    word: "Gas station",
    meaning: "posto de gasolina",
    sentences: [
      "We need to stop at the gas station.",
      "Fill it up, please.",
      "The gas station sells coffee and snacks.",
    ],
    tip: 'Americans say "gas" and "gas station"; the British say "petrol" and "petrol station".',
  },
  motel: {
    word: "Motel",
    meaning: "hotel de beira de estrada",
    sentences: [
      "We stayed at a motel by the highway.",
      "You can park in front of your room at the motel.",
      "The motel has a pool.",
    ],
    tip: 'False friend: an American "motel" is a simple roadside hotel for people who travel by car.',
  },
  mesa: {
    word: "Mesa",
    meaning: "planalto de topo plano",
    sentences: [
      "The mesa is red in the evening sun.",
      "A mesa is a hill with a flat top.",
      "We can see the mesa from the road.",
    ],
    tip: 'False friend: in English a "mesa" is a flat-topped hill; a table is a "table".',
  },
  cactus: {
    word: "Cactus",
    meaning: "cacto",
    sentences: [
      "The cactus grows in the desert.",
      "Don't touch the cactus!",
      "A cactus does not need much water.",
    ],
  },
  ranger: {
    word: "Park ranger",
    meaning: "guarda-parque",
    sentences: [
      "The park ranger knows every trail.",
      "Ask the ranger where the camp is.",
      "The ranger says it will rain later.",
    ],
  },
  studio: {
    word: "Movie studio",
    meaning: "estúdio de cinema",
    sentences: [
      "They make movies in the studio.",
      "We took a tour of the movie studio.",
      "Quiet, please! We are filming.",
    ],
  },
  cinema: {
    word: "Movie theater",
    meaning: "cinema",
    sentences: [
      "Let's go to the movies tonight.",
      "The movie theater sells popcorn.",
      "What time does the movie start?",
    ],
    tip: 'Americans say "movie theater" and "the movies"; the British say "cinema".',
  },
  surfshack: {
    word: "Surf shop",
    meaning: "loja de surfe",
    sentences: [
      "You can rent a surfboard at the surf shop.",
      "The surf shop is right on the beach.",
      "The waves are great today.",
    ],
  },
  hillsign: {
    word: "Hill sign",
    meaning: "letreiro na colina",
    sentences: [
      "The big white letters stand on the hill.",
      "You can see the sign from the whole city.",
      "Let's take a photo with the sign behind us.",
    ],
  },
  tower: {
    word: "Tower",
    meaning: "torre, arranha-céu",
    sentences: [
      "The office is on the fortieth floor of the tower.",
      "The tower is the tallest building downtown.",
      "My job interview is in that tower.",
    ],
  },
  rental: {
    word: "Car rental",
    meaning: "locadora de carros",
    sentences: [
      "I'd like to rent a car for three days.",
      "The car rental is next to the airport.",
      "Do you need a map with the car?",
    ],
    tip: 'Americans "rent" a car; in Britain people usually "hire" one.',
  },
  arena: {
    word: "Arena",
    meaning: "ginásio, arena",
    sentences: [
      "The basketball game is at the arena.",
      "The arena holds twenty thousand people.",
      "The fans are cheering in the arena.",
    ],
  },
  stadium: {
    word: "Stadium",
    meaning: "estádio",
    sentences: [
      "The football game is at the stadium.",
      "The stadium is full on Sundays.",
      "We bought hot dogs at the stadium.",
    ],
  },
  diner: {
    word: "Diner",
    meaning: "lanchonete americana",
    sentences: [
      "Let's have pancakes at the diner.",
      "The diner is open all night.",
      "The waitress at the diner brings more coffee.",
    ],
    tip: 'A "diner" (one n) is a small restaurant; "dinner" (two n) is the evening meal.',
  },
  wheel: {
    word: "Big wheel",
    meaning: "roda-gigante",
    sentences: [
      "The big wheel turns very slowly.",
      "From the top of the wheel you can see the whole city.",
      "Let's ride the big wheel tonight.",
    ],
  },
  castle: {
    word: "Castle",
    meaning: "castelo",
    sentences: [
      "The castle is in the middle of the park.",
      "A princess waves from the castle.",
      "The castle has four towers.",
    ],
    tip: 'The "t" in "castle" is silent: "CAS-sel".',
  },
  coaster: {
    word: "Roller coaster",
    meaning: "montanha-russa",
    sentences: [
      "The roller coaster is really fast.",
      "Are you brave enough for the roller coaster?",
      "I screamed on the roller coaster.",
    ],
    tip: 'People often just say "coaster": "Let\'s ride the big coaster!"',
  },
  rocket: {
    word: "Rocket",
    meaning: "foguete",
    sentences: [
      "The rocket ride goes up to the sky.",
      "The rocket is ready to fly.",
      "Three, two, one, lift off!",
    ],
  },
  lifeguard: {
    word: "Lifeguard",
    meaning: "salva-vidas",
    sentences: [
      "The lifeguard watches the swimmers.",
      "Swim near the lifeguard, please.",
      "The lifeguard has a red flag.",
    ],
  },
  umbrella: {
    word: "Beach umbrella",
    meaning: "guarda-sol",
    sentences: [
      "Let's sit under the umbrella.",
      "The beach umbrella keeps us in the shade.",
      "It is very hot, so bring an umbrella.",
    ],
  },
  palm: {
    word: "Palm tree",
    meaning: "palmeira",
    sentences: [
      "Palm trees grow by the beach.",
      "There are coconuts in the palm tree.",
      "We rested under a palm tree.",
    ],
  },
  beachhotel: {
    word: "Beach hotel",
    meaning: "hotel de praia",
    sentences: [
      "Our room at the beach hotel has an ocean view.",
      "The beach hotel has a pool and a bar.",
      "Breakfast is served on the terrace.",
    ],
  },
  // South Korea.
  kpalace: {
    word: "Royal palace",
    meaning: "palácio real",
    sentences: [
      "The royal palace is very old.",
      "People wear hanbok when they visit the palace.",
      "The palace gate opens at nine.",
    ],
  },
  hanok: {
    word: "Hanok",
    meaning: "casa tradicional coreana",
    sentences: [
      "A hanok is a traditional Korean house.",
      "We slept on the floor in the hanok.",
      "The hanok has a beautiful wooden roof.",
    ],
  },
  ntower: {
    word: "Seoul tower",
    meaning: "torre de Seul",
    sentences: [
      "The tower stands on a mountain in the city.",
      "At night the tower is full of lights.",
      "You can see all of Seoul from the tower.",
    ],
  },
  pagoda: {
    word: "Pagoda",
    meaning: "pagode, torre do templo",
    sentences: [
      "The pagoda has five roofs.",
      "The pagoda is next to the temple.",
      "It is quiet near the old pagoda.",
    ],
  },
  foodtent: {
    word: "Food tent",
    meaning: "barraca de comida",
    sentences: [
      "The food tent sells spicy rice cakes.",
      "We ate dinner at a food tent on the street.",
      "It smells delicious in the food tent.",
    ],
  },
  kmarket: {
    word: "Market",
    meaning: "mercado",
    sentences: [
      "The fish at the market is very fresh.",
      "The market is busy in the morning.",
      "How much are these oranges?",
    ],
  },
  bbq: {
    word: "Korean barbecue",
    meaning: "churrasco coreano",
    sentences: [
      "At a Korean barbecue you cook the meat at your table.",
      "We wrap the meat in lettuce.",
      "This barbecue place is famous.",
    ],
    tip: '"BBQ" is read "barbecue", stressed at the start: "BAR-be-cue".',
  },
  karaoke: {
    word: "Karaoke",
    meaning: "karaokê",
    sentences: [
      "Let's sing at the karaoke tonight.",
      "My friends love karaoke.",
      "It is your turn to sing!",
    ],
    tip: 'In English "karaoke" sounds like "ka-ree-OH-kee".',
  },
  spa: {
    word: "Spa",
    meaning: "spa, casa de banhos",
    sentences: [
      "The Korean spa is open all night.",
      "We relaxed in the hot water at the spa.",
      "You can sleep on the warm floor at the spa.",
    ],
  },
  kpop: {
    word: "K-pop studio",
    meaning: "estúdio de K-pop",
    sentences: [
      "The band practises at the studio every day.",
      "They are recording a new song.",
      "Can we watch the dancers?",
    ],
  },
  hillhouse: {
    word: "Hill house",
    meaning: "casinha na colina",
    sentences: [
      "The little houses on the hill are painted in bright colours.",
      "We walked up the hill to see the houses.",
      "Every wall in the village has a painting.",
    ],
  },
  harubang: {
    word: "Stone grandfather",
    meaning: "estátua de pedra da ilha",
    sentences: [
      "The stone grandfather is a statue from the island.",
      "People say the stone statues protect the island.",
      "The statue is made of black volcanic stone.",
    ],
  },
  cherry: {
    word: "Cherry tree",
    meaning: "cerejeira",
    sentences: [
      "The cherry trees are pink in the spring.",
      "We walked under the cherry trees.",
      "The cherry blossoms fall like snow.",
    ],
  },
  tangerine: {
    word: "Tangerine tree",
    meaning: "pé de tangerina",
    sentences: [
      "The island is famous for its tangerines.",
      "These tangerines are sweet and juicy.",
      "We picked tangerines from the tree.",
    ],
  },
  mountain: {
    word: "Mountain",
    meaning: "montanha",
    sentences: [
      "The mountain was once a volcano.",
      "It takes four hours to climb the mountain.",
      "There is snow at the top of the mountain.",
    ],
  },
  // Houses and buildings found in several worlds.
  house: {
    word: "House",
    meaning: "casa",
    sentences: [
      "My friend lives in that house.",
      "The house has a blue door.",
      "There are three rooms in the house.",
    ],
  },
  school: {
    word: "School",
    meaning: "escola",
    sentences: [
      "The children go to school every morning.",
      "Our school has a big library.",
      "What do you learn at school?",
    ],
    tip: 'The "ch" in "school" sounds like "k": "skool".',
  },
  library: {
    word: "Library",
    meaning: "biblioteca",
    sentences: [
      "You can borrow books from the library.",
      "Please be quiet in the library.",
      "The library closes at six.",
    ],
    tip: 'False friend: a "library" lends books; a shop that sells books is a "bookshop".',
  },
  cafe: {
    word: "Café",
    meaning: "cafeteria",
    sentences: [
      "Let's meet at the café.",
      "The café has the best cake in town.",
      "Can I have a coffee and a muffin?",
    ],
    tip: 'A "café" is the place; the drink is "coffee".',
  },
  market: {
    word: "Market",
    meaning: "feira, mercado",
    sentences: [
      "The farmers sell fruit at the market.",
      "The market is open on Saturdays.",
      "I bought fresh eggs at the market.",
    ],
  },
  hotel: {
    word: "Hotel",
    meaning: "hotel",
    sentences: [
      "I have a room at the hotel for two nights.",
      "The hotel is near the station.",
      "Breakfast at the hotel starts at seven.",
    ],
  },
  river: {
    word: "River",
    meaning: "rio",
    sentences: [
      "The river runs to the sea.",
      "We can swim in the river.",
      "There are fish in the river.",
    ],
  },
  water: {
    word: "Water",
    meaning: "água",
    sentences: [
      "The water is clear and blue.",
      "The water is too cold for swimming.",
      "Boats sail on the water.",
    ],
    tip: 'Americans often say "water" with a soft "d" sound: "WAH-der".',
  },
  bridge: {
    word: "Bridge",
    meaning: "ponte",
    sentences: [
      "Cross the bridge to get to the other side.",
      "The bridge goes over the river.",
      "The great bridge joins the two islands.",
    ],
  },
  // Travel.
  airport: {
    word: "Airport",
    meaning: "aeroporto",
    sentences: [
      "Our flight leaves the airport at ten.",
      "Take your passport to the airport.",
      "The airport is busy today.",
    ],
  },
  plane: {
    word: "Plane",
    meaning: "avião",
    sentences: [
      "The plane is ready for boarding.",
      "The plane lands in two hours.",
      "I like to sit by the window on a plane.",
    ],
  },
  port: {
    word: "Port",
    meaning: "porto",
    sentences: [
      "The ships wait in the port.",
      "The boat to the next island leaves from the port.",
      "The port is busy in the morning.",
    ],
  },
  boat: {
    word: "Boat",
    meaning: "barco",
    sentences: [
      "The boat is ready to sail.",
      "We took the boat to the other island.",
      "The boat moves slowly on the water.",
    ],
  },
  customs: {
    word: "Customs",
    meaning: "alfândega",
    sentences: [
      "Show your passport at customs.",
      "Do you have anything to declare?",
      "The line at customs is very long.",
    ],
    tip: '"Customs" at the border is always plural; "a custom" is a tradition.',
  },
  station: {
    word: "Train station",
    meaning: "estação de trem",
    sentences: [
      "The train leaves the station at nine.",
      "Which platform is the train on?",
      "I'll meet you at the station.",
    ],
  },
  restaurant: {
    word: "Restaurant",
    meaning: "restaurante",
    sentences: [
      "Can we have a table for two, please?",
      "The restaurant serves fresh fish.",
      "Could I see the menu?",
    ],
  },
  pharmacy: {
    word: "Pharmacy",
    meaning: "farmácia",
    sentences: [
      "I need something for a headache from the pharmacy.",
      "The pharmacy is next to the bank.",
      "Ask the pharmacist about this medicine.",
    ],
  },
  lighthouse: {
    word: "Lighthouse",
    meaning: "farol",
    sentences: [
      "The lighthouse shows the ships the way.",
      "The light in the lighthouse turns all night.",
      "We climbed to the top of the lighthouse.",
    ],
  },
  // London.
  clocktower: {
    word: "Clock tower",
    meaning: "torre do relógio",
    sentences: [
      "The clock tower stands by the river.",
      "The big bell rings every hour.",
      "Let's meet under the clock tower at noon.",
    ],
  },
  cornershop: {
    word: "Corner shop",
    meaning: "mercadinho de esquina",
    sentences: [
      "I'm popping to the corner shop for some milk.",
      "The corner shop is open until late.",
      "They sell newspapers at the corner shop.",
    ],
    tip: 'A British "corner shop" is what Americans call a "convenience store".',
  },
  chippy: {
    word: "Chippy",
    meaning: "loja de peixe com batata frita",
    sentences: [
      "Let's get fish and chips from the chippy.",
      "The chippy on the corner is the best in town.",
      "Do you want salt and vinegar on your chips?",
    ],
    tip: 'The British call a fish and chip shop a "chippy"; their "chips" are American "fries".',
  },
  bnb: {
    word: "B&B",
    meaning: "pousada com café da manhã",
    sentences: [
      "We are staying at a small B&B.",
      "The B&B serves a full English breakfast.",
      "The owner of the B&B is very friendly.",
    ],
    tip: '"B&B" means "bed and breakfast" and is read "B and B".',
  },
  westend: {
    word: "West End theatre",
    meaning: "teatro do West End",
    sentences: [
      "We are going to see a musical in the West End.",
      "The theatre is full every night.",
      "Our seats are in the front row.",
    ],
    tip: 'The West End is London\'s theatre district; note the British spelling "theatre".',
  },
  chemist: {
    word: "Chemist",
    meaning: "farmácia",
    sentences: [
      "I need to go to the chemist for some cough medicine.",
      "The chemist's is on the high street.",
      "Ask at the chemist's about your cold.",
    ],
    tip: 'British: "the chemist\'s". American: "the pharmacy" or "the drugstore".',
  },
  postbox: {
    word: "Postbox",
    meaning: "caixa de correio",
    sentences: [
      "Post your letter in the red postbox.",
      "The postbox is at the end of the street.",
      "The post is collected at five.",
    ],
    tip: 'British: "postbox" and "post". American: "mailbox" and "mail".',
  },
  lamp: {
    word: "Street lamp",
    meaning: "poste de luz",
    sentences: [
      "The street lamps come on at night.",
      "Wait for me under the street lamp.",
      "The old lamps make the street look lovely.",
    ],
  },
  bench: {
    word: "Bench",
    meaning: "banco de praça",
    sentences: [
      "Let's sit on the bench for a while.",
      "An old man is reading on the bench.",
      "The bench is wet after the rain.",
    ],
  },
  busstop: {
    word: "Bus stop",
    meaning: "ponto de ônibus",
    sentences: [
      "The bus stop is across the road.",
      "People wait in a queue at the bus stop.",
      "Get off at the next bus stop.",
    ],
  },
  phonebox: {
    word: "Phone box",
    meaning: "cabine telefônica",
    sentences: [
      "The red phone box is famous.",
      "Let's take a photo next to the phone box.",
      "Nobody uses the phone box any more.",
    ],
    tip: 'British: "phone box". American: "phone booth".',
  },
  bus: {
    word: "Double-decker bus",
    meaning: "ônibus de dois andares",
    sentences: [
      "The red bus has two decks.",
      "Let's sit upstairs on the bus.",
      "This bus goes to the museum.",
    ],
  },
  pub: {
    word: "Pub",
    meaning: "bar, pub",
    sentences: [
      "Let's meet at the pub after work.",
      "The pub serves lunch every day.",
      "It's my round. What are you having?",
    ],
    tip: '"Pub" is short for "public house"; you order at the bar, not at the table.',
  },
  tearoom: {
    word: "Tea room",
    meaning: "casa de chá",
    sentences: [
      "We had tea and scones in the tea room.",
      "The tea room serves cakes all afternoon.",
      "Would you like milk in your tea?",
    ],
  },
  tube: {
    word: "Tube",
    meaning: "metrô de Londres",
    sentences: [
      "Take the Tube to the museum.",
      "The Tube is busy in the morning.",
      "Mind the gap!",
    ],
    tip: 'Londoners call their Underground "the Tube"; Americans say "subway".',
  },
  museum: {
    word: "Museum",
    meaning: "museu",
    sentences: [
      "The museum is free on Sundays.",
      "There are dinosaur bones in the museum.",
      "Where is the museum shop?",
    ],
    tip: 'Stress the middle of "museum": "mew-ZEE-um".',
  },
  palace: {
    word: "Palace",
    meaning: "palácio",
    sentences: [
      "The king lives in the palace.",
      "There is a garden party at the palace.",
      "The guards stand in front of the palace.",
    ],
  },
  terrace: {
    word: "Terraced houses",
    meaning: "casas geminadas",
    sentences: [
      "The street is full of terraced houses.",
      "Our terraced house has a small garden.",
      "All the houses in the row look the same.",
    ],
    tip: 'British "terraced houses" are joined in a row; Americans call them "row houses".',
  },
};

/** One example sentence of a place word, picked by a seed: the floor of the seed, made positive, modulo the count. */
export function placeSentence(place: PlaceWord, seed: number): string {
  const count = place.sentences.length;
  if (count === 0) return "";
  const index = Number.isFinite(seed) ? Math.abs(Math.floor(seed)) % count : 0;
  return place.sentences[index] ?? "";
}
